#pragma once
// The sky's cube map made from its panorama (an equirectangular picture): a pure function of the
// picture, so the GL side only uploads it. The six faces are made side by side on worker threads
// where the platform has them (a 512-texel cube is 1.5 million panorama samples, tens of
// milliseconds of a first frame on one core).

#include <array>
#include <cstdint>
#include <vector>

namespace velmora::engine {

struct Image;

// Six RGBA faces in GL's order (+X, -X, +Y, -Y, +Z, -Z), each side x side texels.
struct SkyCubeFaces {
  int side = 1;
  std::array<std::vector<std::uint8_t>, 6> pixels;
};

// The cube seen from its centre: each texel the panorama's bilinear sample in its direction
// (longitude wrapping around). A picture without pixels gives a white 1-texel cube.
SkyCubeFaces skyCubeFaces(const Image& panorama);

}  // namespace velmora::engine
