#include "engine/render/transparent_edges.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace velmora::engine {
namespace {

using Rgba = std::array<std::uint8_t, 4>;
constexpr Rgba kClear{0, 0, 0, 0};
constexpr Rgba kRed{200, 0, 0, 255};
constexpr Rgba kBlue{0, 0, 240, 255};
constexpr Rgba kFaintGreen{0, 90, 0, 10};
// Red and blue under a transparent pixel.
constexpr Rgba kUnderRed{200, 0, 0, 0};
constexpr Rgba kUnderBlue{0, 0, 240, 0};

Image picture(int w, int h, const std::vector<Rgba>& pixels) {
  Image image;
  image.width = w;
  image.height = h;
  for (const Rgba& p : pixels) image.pixels.insert(image.pixels.end(), p.begin(), p.end());
  return image;
}

std::vector<Rgba> pixelsOf(const Image& image) {
  std::vector<Rgba> out;
  for (std::size_t i = 0; i + 3 < image.pixels.size(); i += 4)
    out.push_back({image.pixels[i], image.pixels[i + 1], image.pixels[i + 2], image.pixels[i + 3]});
  return out;
}

// Red and blue 19 pixels apart: eight rings of each, and two pixels beyond both.
std::vector<Rgba> farApart() {
  std::vector<Rgba> row(20, kClear);
  row.front() = kRed;
  row.back() = kBlue;
  return row;
}
std::vector<Rgba> farApartFilled() {
  std::vector<Rgba> row(20, Rgba{100, 0, 120, 0});
  for (int i = 1; i <= 8; ++i) {
    row[static_cast<std::size_t>(i)] = kUnderRed;
    row[static_cast<std::size_t>(19 - i)] = kUnderBlue;
  }
  row.front() = kRed;
  row.back() = kBlue;
  return row;
}

// Transparent pixels take the colour of the nearest visible ones, ring by ring (a pixel as near
// to two colours takes their mean) up to eight rings out, keep their alpha of 0; visible pixels,
// even faint ones, stay.
TEST(TransparentEdges, TransparentPixelsTakeTheirNearestVisibleColour) {
  struct Case {
    std::string what;
    int w, h;
    std::vector<Rgba> in, out;
  };
  const Case cases[] = {
      {"each side from its own edge",
       4,
       1,
       {kRed, kClear, kClear, kBlue},
       {kRed, kUnderRed, kUnderBlue, kBlue}},
      {"the middle between two colours",
       3,
       1,
       {kRed, kClear, kBlue},
       {kRed, {100, 0, 120, 0}, kBlue}},
      {"rings outwards, corners included",
       3,
       3,
       {kRed, kClear, kClear, kClear, kClear, kClear, kClear, kClear, kClear},
       {kRed, kUnderRed, kUnderRed, kUnderRed, kUnderRed, kUnderRed, kUnderRed, kUnderRed,
        kUnderRed}},
      {"beyond eight rings, the mean of every visible pixel", 20, 1, farApart(), farApartFilled()},
      {"a faint pixel is visible", 2, 1, {kFaintGreen, kClear}, {kFaintGreen, {0, 90, 0, 0}}},
  };
  for (const Case& c : cases) {
    Image image = picture(c.w, c.h, c.in);
    EXPECT_TRUE(hasTransparentPixel(image)) << c.what;
    EXPECT_TRUE(fillTransparentColour(image)) << c.what;
    EXPECT_EQ(pixelsOf(image), c.out) << c.what;
  }
}

// Nothing to fill: a picture without transparent pixels, one with nothing visible, and one with
// no pixels (released) are left as they are.
TEST(TransparentEdges, PicturesWithNothingToFillAreLeftAlone) {
  const Image cases[] = {
      picture(2, 1, {kRed, kFaintGreen}),
      picture(2, 1, {kClear, {9, 9, 9, 0}}),
      Image{4, 4, {}, "released.png"},
  };
  for (const Image& c : cases) {
    Image image = c;
    EXPECT_FALSE(fillTransparentColour(image));
    EXPECT_EQ(image.pixels, c.pixels);
  }
  EXPECT_FALSE(hasTransparentPixel(cases[0]));
  EXPECT_TRUE(hasTransparentPixel(cases[1]));
  EXPECT_FALSE(hasTransparentPixel(cases[2]));
}

}  // namespace
}  // namespace velmora::engine
