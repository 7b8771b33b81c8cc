/*
 * Text is laid out one line at a time from a font held in memory, which FreeType opens as a face.
 * Measuring sums the glyph advances; drawing uses that sum to centre the line, gathers the
 * rendered glyphs in a coverage mask the size of the picture, then blends the rim and last the
 * face from that mask. Both set the pixel size on the one shared face, so const calls still change
 * state, and two threads must not use the same object at once.
 */
#include "assetgen/font.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace velmora::tools {

struct Font::Impl {
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  // FreeType reads the face from this buffer without copying it, so it must stay unchanged until
  // the face is closed.
  std::vector<unsigned char> bytes;
};

Font::Font(const std::string& file) : impl_(new Impl) {
  std::ifstream in(file, std::ios::binary);
  impl_->bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // The tests run in order: an empty or unreadable file stops before FreeType starts, which leaves
  // lib null for the cleanup below.
  if (impl_->bytes.empty() || FT_Init_FreeType(&impl_->lib) ||
      FT_New_Memory_Face(impl_->lib, impl_->bytes.data(), static_cast<FT_Long>(impl_->bytes.size()),
                         0, &impl_->face)) {
    // The destructor does not run when a constructor throws, so everything made so far is released
    // here.
    if (impl_->lib) FT_Done_FreeType(impl_->lib);
    delete impl_;
    throw std::runtime_error("cannot load font " + file);
  }
}

Font::~Font() {
  // The face goes before its library, and the bytes it reads go last, with impl_.
  FT_Done_Face(impl_->face);
  FT_Done_FreeType(impl_->lib);
  delete impl_;
}

double Font::width(const std::string& text, int size) const {
  FT_Set_Pixel_Sizes(impl_->face, 0, static_cast<FT_UInt>(size));
  double w = 0;
  // Each byte is looked up as one character code, so codes above 255 cannot be reached.
  for (unsigned char c : text) {
    // A glyph that fails to load adds no width; draw skips it too, which keeps the centring right.
    if (FT_Load_Char(impl_->face, c, FT_LOAD_DEFAULT)) continue;
    // Advances are in 64ths of a pixel: 640 means 10 pixels.
    w += impl_->face->glyph->advance.x / 64.0;
  }
  return w;
}

void Font::draw(Image& img, const std::string& text, int size, double cx, double baseline,
                Rgba face, Rgba outlineColour, double outline) const {
  FT_Set_Pixel_Sizes(impl_->face, 0, static_cast<FT_UInt>(size));
  // Coverage of the whole line in a mask the size of the picture.
  const int w = img.width(), h = img.height();
  std::vector<float> mask(static_cast<std::size_t>(w) * h, 0.0f);
  // With cx 100 and a width of 60 the pen starts at 70.
  double pen = cx - width(text, size) / 2;
  FT_Set_Pixel_Sizes(impl_->face, 0, static_cast<FT_UInt>(size));
  for (unsigned char c : text) {
    if (FT_Load_Char(impl_->face, c, FT_LOAD_RENDER)) continue;
    const FT_GlyphSlot g = impl_->face->glyph;
    const int ox = static_cast<int>(std::lround(pen)) + g->bitmap_left;
    // bitmap_top counts upwards from the baseline while y grows downwards: baseline 50 and top 12
    // put the first row at 38.
    const int oy = static_cast<int>(std::lround(baseline)) - g->bitmap_top;
    for (unsigned row = 0; row < g->bitmap.rows; ++row)
      for (unsigned col = 0; col < g->bitmap.width; ++col) {
        const int x = ox + static_cast<int>(col), y = oy + static_cast<int>(row);
        if (x < 0 || y < 0 || x >= w || y >= h) continue;
        float& m = mask[static_cast<std::size_t>(y) * w + x];
        // Taking the maximum keeps overlapping glyphs from adding up past 1. Rows are pitch bytes
        // apart, which need not equal the width.
        m = std::max(m, g->bitmap.buffer[row * g->bitmap.pitch + col] / 255.0f);
      }
    pen += g->advance.x / 64.0;
  }
  if (outline > 0) {
    // The rim is the face's coverage spread by a disc: a precomputed kernel of offsets and
    // edge weights, run only near the text and not where the face covers everything anyway.
    const int r = static_cast<int>(std::ceil(outline));
    struct Tap {
      int dx, dy;
      float weight;
    };
    std::vector<Tap> kernel;
    for (int dy = -r; dy <= r; ++dy)
      for (int dx = -r; dx <= r; ++dx) {
        // For an outline of 2, offsets up to distance 1.5 weigh 1, distance 2 weighs 0.5, and the
        // corner at 2.83 is dropped.
        const double d = std::hypot(dx, dy);
        if (d <= outline + 0.5)
          kernel.push_back({dx, dy, static_cast<float>(std::clamp(outline + 0.5 - d, 0.0, 1.0))});
      }
    // Without any covered pixel the box stays inverted, and no rim is drawn.
    int minX = w, minY = h, maxX = -1, maxY = -1;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (mask[static_cast<std::size_t>(y) * w + x] > 0) {
          minX = std::min(minX, x), maxX = std::max(maxX, x);
          minY = std::min(minY, y), maxY = std::max(maxY, y);
        }
    for (int y = std::max(0, minY - r); y <= std::min(h - 1, maxY + r); ++y)
      for (int x = std::max(0, minX - r); x <= std::min(w - 1, maxX + r); ++x) {
        // Partly covered pixels still get the rim, so the face's soft edge blends into the outline
        // and not into the background.
        if (mask[static_cast<std::size_t>(y) * w + x] >= 1) continue;  // under the face
        float best = 0;
        for (const Tap& t : kernel) {
          const int sx = x + t.dx, sy = y + t.dy;
          if (sx < 0 || sy < 0 || sx >= w || sy >= h) continue;
          best = std::max(best, mask[static_cast<std::size_t>(sy) * w + sx] * t.weight);
          if (best >= 1) break;
        }
        if (best > 0) img.blend(x, y, outlineColour, best);
      }
  }
  // The face comes last so that it lies over the rim.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const float m = mask[static_cast<std::size_t>(y) * w + x];
      if (m > 0) img.blend(x, y, face, m);
    }
}

}  // namespace velmora::tools
