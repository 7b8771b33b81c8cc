/*
 * Builds a throwaway asset root on disk and fills it on request. The constructor makes an empty
 * folder, each writer turns its asset path into a file below it through one shared opener, and the
 * destructor deletes the whole tree. Files must therefore be read while the object lives.
 */
#include "support/asset_folder.hpp"

#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <fstream>
#include <system_error>

namespace velmora::tests {

namespace {

// Opening a stream does not create folders, so the parents of a path such as Sounds/jump.wav are
// made first. Binary mode keeps the bytes as given.
std::ofstream openFor(const std::filesystem::path& file) {
  std::filesystem::create_directories(file.parent_path());
  return std::ofstream(file, std::ios::binary);
}

}  // namespace

AssetFolder::AssetFolder() {
  static std::atomic<int> counter{0};
  // The process id separates test programs running at once, the counter separates folders within
  // one program.
  root_ = std::filesystem::temp_directory_path() /
          ("velmora-assets-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
  // A process id can come round again, so a leftover folder of the same name is emptied first.
  std::filesystem::remove_all(root_);
  std::filesystem::create_directories(root_);
}

AssetFolder::~AssetFolder() {
  // The overload with an error code does not throw on a failed removal, which would end the
  // program from a destructor.
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);
}

void AssetFolder::sound(std::string_view assetPath, int samples) const {
  std::ofstream out = openFor(root_ / (std::string(assetPath) + ".wav"));
  auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  // A canonical 16-bit mono PCM WAV at 44.1 kHz.
  out.write("RIFF", 4);
  // The size counts what follows this field: 36 header bytes plus two per sample, so 4410 samples
  // give 8856.
  u32(36 + static_cast<std::uint32_t>(samples) * 2);
  out.write("WAVEfmt ", 8);
  u32(16);
  u16(1);
  u16(1);
  u32(44100);
  u32(44100 * 2);
  u16(2);
  u16(16);
  out.write("data", 4);
  u32(static_cast<std::uint32_t>(samples) * 2);
  for (int i = 0; i < samples; ++i) u16(0);
}

void AssetFolder::picture(std::string_view assetPath) const {
  static const unsigned char kPng[] = {
      0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
      0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00,
      0x00, 0x90, 0x77, 0x53, 0xde, 0x00, 0x00, 0x00, 0x0c, 0x49, 0x44, 0x41, 0x54, 0x78,
      0x9c, 0x63, 0x70, 0x68, 0x38, 0x00, 0x00, 0x02, 0x84, 0x01, 0x81, 0x26, 0x97, 0xa7,
      0x2b, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
  std::ofstream out = openFor(root_ / (std::string(assetPath) + ".png"));
  out.write(reinterpret_cast<const char*>(kPng), sizeof kPng);
}

void AssetFolder::text(std::string_view file, std::string_view content) const {
  // The view need not end in a null byte, so the length decides how much is written.
  std::ofstream out = openFor(root_ / std::string(file));
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

}  // namespace velmora::tests
