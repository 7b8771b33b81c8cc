// PNG decoding through Debian's compiled stb_image.

#include "engine/assets/image.hpp"

#include <stb_image.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/assets/load_guard.hpp"
#include "platform/errors.hpp"

namespace velmora::engine {

namespace {

// The largest picture decoded: far beyond any sky or sprite, and small enough that a header
// claiming more is refused before its pixels are allocated.
constexpr long long kMaxPixels = 64LL * 1024 * 1024;

Image decodePngContent(std::span<const std::uint8_t> bytes, const std::string& file) {
  static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (bytes.size() < 8 || std::memcmp(bytes.data(), kSignature, 8) != 0) {
    throw platform::LoadError(file, "not a PNG file (bad signature)");
  }
  if (bytes.size() > INT_MAX) throw platform::LoadError(file, "PNG file too large");
  // stb_image sizes its buffer for a data chunk from the length the chunk claims: a chunk that
  // claims more than the file holds is refused here, before it asks for gigabytes.
  for (std::size_t at = 8; at + 12 <= bytes.size();) {
    const std::size_t length = std::size_t{bytes[at]} << 24 | std::size_t{bytes[at + 1]} << 16 |
                               std::size_t{bytes[at + 2]} << 8 | std::size_t{bytes[at + 3]};
    std::string type;
    for (std::size_t i = at + 4; i < at + 8; ++i) {
      const char c = static_cast<char>(bytes[i]);
      type += (c >= 0x20 && c < 0x7f) ? c : '?';
    }
    if (length > bytes.size() - at - 12) {
      throw platform::LoadError(file, "PNG chunk \"" + type + "\" at offset " +
                                          std::to_string(at) + " runs past the end of the file");
    }
    at += 12 + length;
    if (type == "IEND") break;
  }
  int width = 0, height = 0, channels = 0;
  if (stbi_info_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width, &height,
                            &channels) &&
      static_cast<long long>(width) * height > kMaxPixels) {
    throw platform::LoadError(file, "PNG too large (" + std::to_string(width) + " x " +
                                        std::to_string(height) + " pixels)");
  }
  stbi_uc* data = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width,
                                        &height, &channels, 4);
  if (!data) {
    // stb_image quotes an unknown chunk's four bytes from the file in its reason: escape them so
    // the error stays one printable line.
    std::string reason = "cannot decode PNG: ";
    const char* why = stbi_failure_reason();
    for (const char* c = why ? why : "unknown error"; *c; ++c) {
      const auto byte = static_cast<unsigned char>(*c);
      if (byte < 0x20 || byte >= 0x7f) {
        char hex[5];
        std::snprintf(hex, sizeof hex, "\\x%02x", byte);
        reason += hex;
      } else {
        reason += *c;
      }
    }
    throw platform::LoadError(file, reason);
  }
  Image image;
  image.width = width;
  image.height = height;
  image.pixels.assign(
      data, data + static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  stbi_image_free(data);
  return image;
}

}  // namespace

Image decodePng(std::span<const std::uint8_t> bytes, const std::string& file) {
  return guardedLoad(file, [&] { return decodePngContent(bytes, file); });
}

}  // namespace velmora::engine
