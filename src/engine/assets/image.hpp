#pragma once
// Decoded pictures: sprites, textures and sky images, all PNG files decoded to RGBA8.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace velmora::engine {

// An RGBA8 picture, rows from the top, 4 bytes per pixel.
struct Image {
  int width = 0, height = 0;
  std::vector<std::uint8_t> pixels;  // width * height * 4 bytes; empty once released
  // The PNG file the picture was decoded from (empty: made in memory). Only a picture with a file
  // has its pixels released (AssetLibrary::releasePixels): withPixels can decode them again.
  std::string file;
};

// Whether the picture holds all its pixels: a size of at least 1 x 1 and width * height * 4 bytes
// (not released, not made short).
inline bool holdsPixels(const Image& image) {
  return image.width > 0 && image.height > 0 &&
         image.pixels.size() >= static_cast<std::size_t>(image.width) * image.height * 4;
}

// The picture with its pixels: image itself while it holds them, else spare, filled by decoding
// image.file again (left without pixels when the file no longer reads as the same picture).
const Image& withPixels(const Image& image, Image& spare);

// Decodes a PNG file's bytes; a malformed file raises platform::LoadError(file, reason).
Image decodePng(std::span<const std::uint8_t> bytes, const std::string& file);

}  // namespace velmora::engine
