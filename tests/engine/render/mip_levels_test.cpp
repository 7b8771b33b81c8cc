/*
 * Checks mipLevels() on small pictures whose answers can be worked out by hand. picture() builds
 * each input from a function of the pixel position, and the tests then look at the returned chain:
 * its sizes, the colour left in its last level, and how a pixel on a boundary is shared. The chain
 * holds the levels below the input, not the input itself.
 */
#include "engine/render/mip_levels.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace velmora::engine {
namespace {

// A picture whose pixel (x, y) is colour(x, y).
template <class F>
Image picture(int w, int h, F colour) {
  Image image;
  image.width = w;
  image.height = h;
  // The cast comes first so that the whole product is computed in std::size_t, not in int.
  image.pixels.resize(static_cast<std::size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::array<std::uint8_t, 4> c = colour(x, y);
      for (std::size_t i = 0; i < 4; ++i)
        image.pixels[(static_cast<std::size_t>(y) * w + x) * 4 + i] = c[i];
    }
  return image;
}

TEST(MipLevels, SizesHalveRoundingDownToOneByOne) {
  struct Case {
    int w, h;
    std::vector<std::pair<int, int>> sizes;
  };
  // Each side is halved on its own and stops at 1: 280 goes 140, 70, 35, 17, 8, 4, 2, 1 and then
  // stays 1 while the width still runs 4, 2, 1. A 1 x 1 picture has no smaller level, so its list
  // is empty.
  const Case cases[] = {
      {1, 1, {}},
      {2, 2, {{1, 1}}},
      {5, 1, {{2, 1}, {1, 1}}},
      {1024,
       280,
       {{512, 140},
        {256, 70},
        {128, 35},
        {64, 17},
        {32, 8},
        {16, 4},
        {8, 2},
        {4, 1},
        {2, 1},
        {1, 1}}},
  };
  for (const Case& c : cases) {
    const auto levels = mipLevels(picture(c.w, c.h, [](int, int) {
      return std::array<std::uint8_t, 4>{1, 2, 3, 4};
    }));
    std::vector<std::pair<int, int>> sizes;
    for (const Image& l : levels) {
      sizes.emplace_back(l.width, l.height);
      EXPECT_EQ(l.pixels.size(), static_cast<std::size_t>(l.width) * l.height * 4);
    }
    EXPECT_EQ(sizes, c.sizes) << c.w << " x " << c.h;
  }
}

// Every pixel of a level is the mean of the area it covers, odd rows and columns included, so a
// picture's mean colour survives down to its last level.
TEST(MipLevels, EachLevelAveragesTheAreaItCovers) {
  using Rgba = std::array<std::uint8_t, 4>;
  struct Case {
    std::string what;
    Image in;
    Rgba last;  // the 1 x 1 level
  };
  const Case cases[] = {
      {"one colour stays that colour",
       picture(6, 3,
               [](int, int) {
                 return Rgba{10, 200, 30, 255};
               }),
       {10, 200, 30, 255}},
      {"four quadrants give their mean",
       picture(2, 2,
               [](int x, int y) {
                 // Red is 200 in two of the four pixels (mean 100), green 100 in two (mean 50),
                 // alpha 255 where x == y and 55 elsewhere (mean 155).
                 return Rgba{static_cast<std::uint8_t>(x ? 200 : 0),
                             static_cast<std::uint8_t>(y ? 100 : 0), 0,
                             static_cast<std::uint8_t>(x == y ? 255 : 55)};
               }),
       {100, 50, 0, 155}},
      {"a mean rounds to the nearest, a half up",
       picture(2, 2,
               [](int x, int y) {
                 // Red sums to 2 over four pixels, so 0.5 must become 1; green is 2, 3, 2, 3, so
                 // 2.5 must become 3.
                 return Rgba{static_cast<std::uint8_t>(x && y ? 2 : 0),
                             static_cast<std::uint8_t>(x ? 3 : 2), 0, 255};
               }),
       {1, 3, 0, 255}},
      {"an odd width keeps its last column",
       picture(3, 1,
               [](int x, int) {
                 // 90 / 3 = 30; halving that drops column 2 would give 0.
                 return Rgba{static_cast<std::uint8_t>(x == 2 ? 90 : 0), 0, 0, 255};
               }),
       {30, 0, 0, 255}},
      {"an odd height keeps its last row",
       picture(1, 3,
               [](int, int y) {
                 return Rgba{0, static_cast<std::uint8_t>(y == 2 ? 240 : 0), 0, 255};
               }),
       {0, 80, 0, 255}},
  };
  for (const Case& c : cases) {
    const auto levels = mipLevels(c.in);
    // Fatal, because back() on an empty vector is undefined.
    ASSERT_FALSE(levels.empty()) << c.what;
    const Image& last = levels.back();
    ASSERT_EQ(last.width * last.height, 1) << c.what;
    EXPECT_EQ((Rgba{last.pixels[0], last.pixels[1], last.pixels[2], last.pixels[3]}), c.last)
        << c.what;
  }
}

TEST(MipLevels, AFiveWideRowSplitsItsMiddlePixel) {
  // 5 -> 2: each half covers two and a half pixels.
  const auto levels = mipLevels(picture(5, 1, [](int x, int) {
    return std::array<std::uint8_t, 4>{static_cast<std::uint8_t>(x * 50), 0, 0, 255};
  }));
  ASSERT_EQ(levels.size(), 2u);
  EXPECT_EQ(levels[0].pixels[0], 40);   // (0 + 50 + 100 / 2) / 2.5
  EXPECT_EQ(levels[0].pixels[4], 160);  // (100 / 2 + 150 + 200) / 2.5
}

}  // namespace
}  // namespace velmora::engine
