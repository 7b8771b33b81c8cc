#include "engine/render/sky_cube.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "engine/assets/image.hpp"

namespace velmora::engine {
namespace {

using Rgba = std::array<std::uint8_t, 4>;

constexpr Rgba kWhite{255, 255, 255, 255}, kGreen{0, 200, 0, 255};
constexpr std::array<Rgba, 4> kQuarters{Rgba{255, 0, 0, 255}, Rgba{255, 255, 0, 255},
                                         Rgba{0, 0, 255, 255}, Rgba{255, 0, 255, 255}};

// A panorama: white sky at the top, green ground at the bottom, and between them four quarters
// of longitude in their own colours (starting an eighth of a turn in, so no face looks at a seam).
Image panorama() {
  Image image;
  image.width = 256;
  image.height = 128;
  image.pixels.resize(256 * 128 * 4);
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 256; ++x) {
      const Rgba c = y < 32 ? kWhite : y >= 96 ? kGreen : kQuarters[((x + 32) / 64) % 4];
      for (int i = 0; i < 4; ++i) image.pixels[(static_cast<std::size_t>(y) * 256 + x) * 4 + i] = c[i];
    }
  return image;
}

Rgba centre(const SkyCubeFaces& faces, int face) {
  const std::size_t at = (static_cast<std::size_t>(faces.side / 2) * faces.side + faces.side / 2) * 4;
  const auto& p = faces.pixels[static_cast<std::size_t>(face)];
  return {p[at], p[at + 1], p[at + 2], p[at + 3]};
}

// Every face is made (the faces are made side by side) and looks the way GL's cube faces look:
// +X, -X, +Y (up: the sky), -Y (down: the ground), +Z, -Z.
TEST(SkyCube, EachFaceShowsThePanoramaInItsDirection) {
  const SkyCubeFaces faces = skyCubeFaces(panorama());
  ASSERT_EQ(faces.side, 64);
  const std::array<Rgba, 6> expected{kQuarters[3], kQuarters[1], kWhite,
                                     kGreen,       kQuarters[2], kQuarters[0]};
  for (int f = 0; f < 6; ++f) {
    ASSERT_EQ(faces.pixels[static_cast<std::size_t>(f)].size(), 64u * 64u * 4u) << "face " << f;
    EXPECT_EQ(centre(faces, f), expected[static_cast<std::size_t>(f)]) << "face " << f;
  }
}

TEST(SkyCube, APictureWithoutPixelsGivesAWhiteCube) {
  Image broken;
  broken.width = 64;
  broken.height = 32;  // pixels missing
  const SkyCubeFaces faces = skyCubeFaces(broken);
  EXPECT_EQ(faces.side, 1);
  for (const auto& face : faces.pixels) EXPECT_EQ(face, (std::vector<std::uint8_t>{255, 255, 255, 255}));
}

}  // namespace
}  // namespace velmora::engine
