// Text layout on the game's own font, without a GPU: shaping, kerning and line breaks.

#include "engine/render/font_atlas.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace velmora::engine {
namespace {

std::vector<std::uint8_t> gameFont() {
  std::ifstream in(std::string(VELMORA_SOURCE_DIR) + "/assets/Fonts/Main.ttf", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A text of font at pixelSize in an element of size (width 0: no wrapping).
TextRequest request(const std::vector<std::uint8_t>& font, std::string_view text, int pixelSize,
                    glm::vec2 size) {
  TextRequest r;
  r.fontKey = &font;
  r.fontBytes = &font;
  r.text = text;
  r.pixelSize = pixelSize;
  r.size = size;
  return r;
}

class FontAtlasTest : public ::testing::Test {
 protected:
  TextLayout lay(std::string_view text, float width = 0) {
    const TextRequest r = request(font_, text, 80, {width, 200});
    TextLayout out;
    EXPECT_TRUE(atlas_.layout(r, out));
    return out;
  }
  std::vector<std::uint8_t> font_ = gameFont();
  FontAtlas atlas_{2048};
};

// The game's font keeps its pair kerning in its positioning table, which FreeType's own kerning
// call does not read: the pairs must still come closer than their letters set apart.
TEST_F(FontAtlasTest, KerningPairsOfTheGameFontApply) {
  ASSERT_FALSE(font_.empty());
  for (const char* pair : {"AV", "To", "Ty"}) {
    const std::string a(1, pair[0]), b(1, pair[1]);
    EXPECT_LT(lay(pair).width, lay(a).width + lay(b).width - 1.0f) << pair;
  }
  // A pair without kerning keeps its letters' widths.
  EXPECT_NEAR(lay("ll").width, 2 * lay("l").width, 0.01f);
}

TEST_F(FontAtlasTest, LinesBreakAtSpacesToFitTheElementAndAtLineBreaks) {
  const TextLayout one = lay("Not enough coins");
  const TextLayout wrapped = lay("Not enough coins", one.width * 0.6f);
  EXPECT_LT(wrapped.width, one.width * 0.6f + 0.5f);
  EXPECT_EQ(wrapped.face.size(), one.face.size()) << "only the space at the break goes";
  float lowest = 1e9f, highest = -1e9f;
  for (const GlyphQuad& q : wrapped.face) {
    lowest = std::min(lowest, q.min.y);
    highest = std::max(highest, q.max.y);
  }
  float oneLow = 1e9f, oneHigh = -1e9f;
  for (const GlyphQuad& q : one.face) {
    oneLow = std::min(oneLow, q.min.y);
    oneHigh = std::max(oneHigh, q.max.y);
  }
  EXPECT_GT(highest - lowest, 1.8f * (oneHigh - oneLow)) << "two lines at least";
  EXPECT_GT(lay("a\nb").face.size(), 1u);
  EXPECT_NEAR(lay("a\nb").width, std::max(lay("a").width, lay("b").width), 0.01f);
  // A single word wider than the element stays whole on its line.
  EXPECT_NEAR(lay("Highscore", 10).width, lay("Highscore").width, 0.01f);
}

// A text zooming in meets a new size every frame: above the small sizes, the sizes of one step of
// the raster ladder share their glyphs (the atlas places none for the later ones), and each is
// laid out at its own size (a scaled-down raster, never a scaled-up one).
TEST_F(FontAtlasTest, SizesOfOneRasterStepShareGlyphsAndKeepTheirOwnSize) {
  for (int size : {1, 12, 48})
    EXPECT_EQ(FontAtlas::rasterPixelSize(size), size) << "small sizes are rasterised as asked";
  int rasterSizes = 0, last = 0;
  for (int size = 49; size <= 220; ++size) {
    const int raster = FontAtlas::rasterPixelSize(size);
    EXPECT_GE(raster, size);
    EXPECT_LE(raster, size * (size < 96 ? 1.1 : 1.19) + 1) << size;
    EXPECT_EQ(FontAtlas::rasterPixelSize(raster), raster) << "a raster size is its own";
    if (raster != last) ++rasterSizes;
    last = raster;
  }
  EXPECT_LE(rasterSizes, 14) << "a ladder, not every size";

  auto layAt = [&](int size, float outline) {
    TextRequest r = request(font_, "GO", size, {0, 400});
    r.outlineRadius = outline;
    TextLayout out;
    EXPECT_TRUE(atlas_.layout(r, out));
    atlas_.markUploaded();
    return out;
  };
  const int big = FontAtlas::rasterPixelSize(150);
  const TextLayout atRaster = layAt(big, big * 0.1f);
  for (int size = big - 1; FontAtlas::rasterPixelSize(size) == big; --size) {
    const TextLayout scaled = layAt(size, size * 0.1f);
    EXPECT_TRUE(atlas_.pendingGlyphs().empty()) << "size " << size << " placed glyphs of its own";
    EXPECT_NEAR(scaled.width, atRaster.width * size / big, 0.01f) << size;
    ASSERT_EQ(scaled.face.size(), atRaster.face.size());
    const glm::vec2 extent = scaled.face[0].max - scaled.face[0].min;
    const glm::vec2 rasterExtent = atRaster.face[0].max - atRaster.face[0].min;
    EXPECT_NEAR(extent.y, rasterExtent.y * size / big, 0.01f) << size;
  }
}

// Texts of very different sizes laid out in turn (a big title among small labels): the small
// glyphs fill the space beside the big ones instead of each row being as tall as a title's.
TEST(FontAtlasPacking, GlyphsOfManySizesPackCloselyWhateverTheOrder) {
  std::vector<std::uint8_t> font = gameFont();
  FontAtlas atlas(512, {}, 16, 512);
  long area = 0;
  int bottom = 0;  // first row below every glyph placed
  auto lay = [&](std::string_view text, int size) {
    TextLayout out;
    ASSERT_TRUE(atlas.layout(request(font, text, size, {0, 400}), out)) << text << " at " << size;
    for (const FontAtlas::PendingGlyph& g : atlas.pendingGlyphs()) {
      area += static_cast<long>(g.width + 1) * (g.height + 1);
      bottom = std::max(bottom, g.y + g.height + 1);
    }
    atlas.markUploaded();
  };
  const std::string_view words[] = {"Score", "coins", "Best", "Top ten", "Retry", "Players"};
  for (int round = 0; round < 6; ++round) {
    lay(round % 2 ? "AB" : "XY", 90 + round);
    for (int size = 12 + round; size <= 40; size += 7) lay(words[(round + size) % 6], size);
  }
  // Rows the atlas needed against the rows its glyphs fill when packed edge to edge.
  const double filled = static_cast<double>(area) / atlas.width();
  EXPECT_LE(bottom, 1.5 * filled) << "glyph rows " << filled;
}

}  // namespace
}  // namespace velmora::engine
