// PNG decoding through Debian's compiled stb_image.

#include "engine/assets/image.hpp"

#include <stb_image.h>
#if !defined(__EMSCRIPTEN__)
#include <zlib.h>
#endif

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/assets/file_bytes.hpp"
#include "engine/assets/load_guard.hpp"
#include "platform/errors.hpp"

namespace velmora::engine {

namespace {

// The largest picture decoded: far beyond any sky or sprite, and small enough that a header
// claiming more is refused before its pixels are allocated.
constexpr long long kMaxPixels = 64LL * 1024 * 1024;

std::uint32_t be32(std::span<const std::uint8_t> b, std::size_t at) {
  return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 | std::uint32_t{b[at + 2]} << 8 |
         std::uint32_t{b[at + 3]};
}

// The bytes the filtered rows of a picture take (IHDR fields), with Adam7's seven passes.
std::uint64_t rawSize(std::uint64_t width, std::uint64_t height, int bitsPerPixel, bool interlaced) {
  auto rows = [&](std::uint64_t w, std::uint64_t h) {
    return w == 0 || h == 0 ? 0 : h * (1 + (w * static_cast<std::uint64_t>(bitsPerPixel) + 7) / 8);
  };
  if (!interlaced) return rows(width, height);
  static constexpr int kX[7] = {0, 4, 0, 2, 0, 1, 0}, kY[7] = {0, 0, 4, 0, 2, 0, 1},
                       kDx[7] = {8, 8, 4, 4, 2, 2, 1}, kDy[7] = {8, 8, 8, 4, 4, 2, 2};
  std::uint64_t total = 0;
  for (int p = 0; p < 7; ++p) {
    const std::uint64_t w = width > static_cast<std::uint64_t>(kX[p]) ? (width - kX[p] + kDx[p] - 1) / kDx[p] : 0;
    const std::uint64_t h = height > static_cast<std::uint64_t>(kY[p]) ? (height - kY[p] + kDy[p] - 1) / kDy[p] : 0;
    total += rows(w, h);
  }
  return total;
}

// The compressed pixel data must be a sound zlib stream no larger, unpacked, than the picture
// needs: stb_image's own inflater grows its buffer without bound on some broken streams (a 2 KB
// file asked for 2 GB), so the stream is checked with zlib first, into a small scratch buffer.
void checkPixelData(std::span<const std::uint8_t> ihdr, const std::vector<std::uint8_t>& data,
                    const std::string& file) {
  static constexpr int kChannels[7] = {1, 0, 3, 1, 2, 0, 4};  // by colour type
  const int depth = ihdr[8], colourType = ihdr[9];
  if (colourType > 6 || kChannels[colourType] == 0 || depth == 0) return;  // stb_image refuses it
  const std::uint64_t need =
      rawSize(be32(ihdr, 0), be32(ihdr, 4), kChannels[colourType] * depth, ihdr[12] != 0);
#if defined(__EMSCRIPTEN__)
  // The browser build has no zlib of its own (the emscripten port would be downloaded) and
  // decodes only the pictures packaged with it, which were all checked on the desktop.
  (void)need;
  (void)data;
  (void)file;
#else
  z_stream z{};
  if (inflateInit(&z) != Z_OK) throw platform::LoadError(file, "cannot check PNG data");
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  std::vector<Bytef> scratch(1 << 16);
  std::uint64_t out = 0;
  int rc = Z_OK;
  while (rc == Z_OK) {
    z.next_out = scratch.data();
    z.avail_out = static_cast<uInt>(scratch.size());
    rc = inflate(&z, Z_NO_FLUSH);
    out += scratch.size() - z.avail_out;
    if (out > need + scratch.size()) break;
    if (rc == Z_BUF_ERROR && z.avail_in == 0) break;  // the data ends early: stb_image says so
  }
  inflateEnd(&z);
  if (rc == Z_DATA_ERROR || rc == Z_NEED_DICT || rc == Z_MEM_ERROR)
    throw platform::LoadError(file, "PNG pixel data is not a valid zlib stream");
  if (out > need + scratch.size())
    throw platform::LoadError(file, "PNG pixel data holds more than its " +
                                        std::to_string(be32(ihdr, 0)) + " x " +
                                        std::to_string(be32(ihdr, 4)) + " picture");
#endif
}

Image decodePngContent(std::span<const std::uint8_t> bytes, const std::string& file) {
  static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (bytes.size() < 8 || std::memcmp(bytes.data(), kSignature, 8) != 0) {
    throw platform::LoadError(file, "not a PNG file (bad signature)");
  }
  if (bytes.size() > INT_MAX) throw platform::LoadError(file, "PNG file too large");
  // stb_image sizes its buffer for a data chunk from the length the chunk claims: a chunk that
  // claims more than the file holds is refused here, before it asks for gigabytes.
  std::span<const std::uint8_t> header;
  std::vector<std::uint8_t> compressed;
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
    if (type == "IHDR" && length >= 13) header = bytes.subspan(at + 8, 13);
    if (type == "IDAT") {
      compressed.insert(compressed.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at + 8),
                        bytes.begin() + static_cast<std::ptrdiff_t>(at + 8 + length));
    }
    at += 12 + length;
    if (type == "IEND") break;
  }
  if (!header.empty()) checkPixelData(header, compressed, file);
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

const Image& withPixels(const Image& image, Image& spare) {
  const std::size_t size = static_cast<std::size_t>(std::max(image.width, 0)) *
                           static_cast<std::size_t>(std::max(image.height, 0)) * 4;
  if (image.pixels.size() >= size || image.file.empty()) return image;
  spare = Image{};
  try {
    const auto bytes = readFileBytes(image.file);
    Image again = decodePng(bytes ? *bytes : std::vector<std::uint8_t>{}, image.file);
    if (again.width == image.width && again.height == image.height) spare = std::move(again);
  } catch (const std::exception&) {
    // Left without pixels: the reader draws its stand-in for a missing picture.
  }
  spare.width = image.width;
  spare.height = image.height;
  spare.file = image.file;
  return spare;
}

}  // namespace velmora::engine
