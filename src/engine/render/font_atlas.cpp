#include "engine/render/font_atlas.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_STROKER_H
#include <hb-ft.h>
#include <hb.h>

#include <algorithm>
#include <cmath>

namespace velmora::engine {

struct FontAtlas::Face {
  FT_Face face = nullptr;
  hb_font_t* shaper = nullptr;  // HarfBuzz over the same face: kerning and glyph positions
  int index = 0;                // small number used in glyph keys
  int sizeSet = 0;
  ~Face() {
    if (shaper) hb_font_destroy(shaper);
    if (face) FT_Done_Face(face);
  }
};

std::vector<std::uint32_t> decodeUtf8(std::string_view text) {
  std::vector<std::uint32_t> out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    int extra = 0;
    std::uint32_t cp = 0;
    if (b < 0x80) {
      cp = b;
    } else if ((b & 0xE0) == 0xC0) {
      cp = b & 0x1F;
      extra = 1;
    } else if ((b & 0xF0) == 0xE0) {
      cp = b & 0x0F;
      extra = 2;
    } else if ((b & 0xF8) == 0xF0) {
      cp = b & 0x07;
      extra = 3;
    } else {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    bool ok = true;
    std::size_t j = 1;
    for (; ok && j <= static_cast<std::size_t>(extra); ++j) {
      if (i + j >= text.size()) {
        ok = false;
        break;
      }
      const auto c = static_cast<unsigned char>(text[i + j]);
      if ((c & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (c & 0x3F);
    }
    if (!ok) {
      out.push_back(0xFFFD);
      i += j;  // skip the lead byte and the continuation bytes that were valid
      continue;
    }
    out.push_back(cp);
    i += 1 + static_cast<std::size_t>(extra);
  }
  return out;
}

FontAtlas::FontAtlas(int side, std::function<void(std::string_view)> log, int firstHeight,
                     int firstLimit)
    : side_(side),
      height_(std::clamp(firstHeight, 1, side)),
      limit_(std::clamp(firstLimit, height_, side)),
      log_(std::move(log)),
      skyline_(1, emptySkyline()) {
  FT_Library lib = nullptr;
  if (FT_Init_FreeType(&lib) == 0) {
    library_ = lib;
    FT_Stroker stroker = nullptr;
    if (FT_Stroker_New(lib, &stroker) == 0) stroker_ = stroker;
  } else if (log_) {
    log_("text: FreeType did not start; no text is drawn");
  }
}

FontAtlas::~FontAtlas() {
  faces_.clear();
  if (shapeBuffer_) hb_buffer_destroy(static_cast<hb_buffer_t*>(shapeBuffer_));
  if (stroker_) FT_Stroker_Done(static_cast<FT_Stroker>(stroker_));
  if (library_) FT_Done_FreeType(static_cast<FT_Library>(library_));
}

void FontAtlas::reset() {
  glyphs_.clear();
  pending_.clear();
  clearPending_ = true;
  skyline_.assign(1, emptySkyline());
  full_ = false;
}

bool FontAtlas::raiseLimit() {
  if (limit_ >= side_) return false;
  limit_ = std::min(limit_ * 2, side_);
  return true;
}

FontAtlas::Face* FontAtlas::face(const TextRequest& request) {
  auto it = faces_.find(request.fontKey);
  if (it != faces_.end()) return it->second.get();
  auto entry = std::make_unique<Face>();
  entry->index = static_cast<int>(faces_.size() + 1);
  FT_Face ftFace = nullptr;
  const bool ok =
      library_ && request.fontBytes && !request.fontBytes->empty() &&
      FT_New_Memory_Face(static_cast<FT_Library>(library_), request.fontBytes->data(),
                         static_cast<FT_Long>(request.fontBytes->size()), 0, &ftFace) == 0;
  if (!ok) {
    if (log_)
      log_("text: a font does not load (not a TrueType/OpenType file); its texts are not drawn");
    faces_[request.fontKey] = nullptr;
    return nullptr;
  }
  entry->face = ftFace;
  entry->shaper = hb_ft_font_create_referenced(ftFace);
  Face* raw = entry.get();
  faces_[request.fontKey] = std::move(entry);
  return raw;
}

int FontAtlas::skylineFit(std::size_t node, int width, int height) const {
  const int x = skyline_[node].x;
  if (x + width > side_) return -1;
  int y = 0;
  for (int left = width; left > 0; left -= skyline_[node].width, ++node) {
    if (node == skyline_.size()) return -1;
    y = std::max(y, skyline_[node].y);
    if (y + height > limit_) return -1;
  }
  return y;
}

bool FontAtlas::place(int width, int height, int& x, int& y) {
  constexpr int kPad = 1;
  const int w = width + kPad, h = height + kPad;
  if (w > side_ || h > side_) return false;
  // Bottom-left on a skyline: the glyph goes where its top ends lowest (then on the narrowest
  // step). Texts of many sizes come in any order; rows as tall as the tallest glyph so far would
  // leave most of their space empty beside the small ones.
  std::size_t best = skyline_.size();
  int bestTop = 0, bestWidth = 0, bestY = 0;
  for (std::size_t i = 0; i < skyline_.size(); ++i) {
    const int fitY = skylineFit(i, w, h);
    if (fitY < 0) continue;
    if (best == skyline_.size() || fitY + h < bestTop ||
        (fitY + h == bestTop && skyline_[i].width < bestWidth)) {
      best = i;
      bestTop = fitY + h;
      bestWidth = skyline_[i].width;
      bestY = fitY;
    }
  }
  if (best == skyline_.size()) return false;
  x = skyline_[best].x;
  y = bestY;
  // The glyph's top edge becomes a step of the skyline; the steps it covers shrink or go.
  skyline_.insert(skyline_.begin() + static_cast<std::ptrdiff_t>(best), SkylineStep{x, y + h, w});
  for (std::size_t i = best + 1; i < skyline_.size();) {
    const int covered = skyline_[i - 1].x + skyline_[i - 1].width - skyline_[i].x;
    if (covered <= 0) break;
    skyline_[i].x += covered;
    skyline_[i].width -= covered;
    if (skyline_[i].width > 0) break;
    skyline_.erase(skyline_.begin() + static_cast<std::ptrdiff_t>(i));
  }
  for (std::size_t i = 0; i + 1 < skyline_.size();) {
    if (skyline_[i].y == skyline_[i + 1].y) {
      skyline_[i].width += skyline_[i + 1].width;
      skyline_.erase(skyline_.begin() + static_cast<std::ptrdiff_t>(i + 1));
    } else {
      ++i;
    }
  }
  // Places do not depend on the height reached: only the rows grow to take the glyph (and its
  // padding row, so that filtering at its lower edge reads zero, not a clamped edge).
  while (y + h > height_) height_ = std::min(height_ * 2, side_);
  return true;
}

const FontAtlas::Glyph* FontAtlas::glyph(Face& f, std::uint32_t index, int pixelSize,
                                         int outline64) {
  const std::uint64_t key = (static_cast<std::uint64_t>(f.index) << 56) |
                            (static_cast<std::uint64_t>(pixelSize & 0xFFF) << 44) |
                            (static_cast<std::uint64_t>(outline64 & 0xFFF) << 32) | index;
  auto it = glyphs_.find(key);
  if (it != glyphs_.end()) return &it->second;
  if (f.sizeSet != pixelSize) {
    FT_Set_Pixel_Sizes(f.face, 0, static_cast<FT_UInt>(pixelSize));
    f.sizeSet = pixelSize;
  }
  if (FT_Load_Glyph(f.face, index, FT_LOAD_NO_BITMAP) != 0) return nullptr;
  FT_Glyph g = nullptr;
  if (FT_Get_Glyph(f.face->glyph, &g) != 0) return nullptr;
  Glyph out;
  out.advance = static_cast<float>(f.face->glyph->advance.x) / 64.0f;
  if (outline64 > 0 && stroker_ && g->format == FT_GLYPH_FORMAT_OUTLINE) {
    auto* stroker = static_cast<FT_Stroker>(stroker_);
    FT_Stroker_Set(stroker, outline64, FT_STROKER_LINECAP_ROUND, FT_STROKER_LINEJOIN_ROUND, 0);
    FT_Glyph_StrokeBorder(&g, stroker, 0, 1);
  }
  if (FT_Glyph_To_Bitmap(&g, FT_RENDER_MODE_NORMAL, nullptr, 1) != 0) {
    FT_Done_Glyph(g);
    return nullptr;
  }
  auto* bitmapGlyph = reinterpret_cast<FT_BitmapGlyph>(g);
  const FT_Bitmap& bm = bitmapGlyph->bitmap;
  out.width = static_cast<int>(bm.width);
  out.height = static_cast<int>(bm.rows);
  out.left = bitmapGlyph->left;
  out.top = bitmapGlyph->top;
  if (out.width > 0 && out.height > 0) {
    if (!place(out.width, out.height, out.x, out.y)) {
      full_ = true;
      FT_Done_Glyph(g);
      return nullptr;
    }
    PendingGlyph& up = pending_.emplace_back();
    up.x = out.x;
    up.y = out.y;
    up.width = out.width;
    up.height = out.height;
    up.coverage.resize(static_cast<std::size_t>(out.width) * out.height);
    for (int row = 0; row < out.height; ++row) {
      const unsigned char* src = bm.buffer + static_cast<std::ptrdiff_t>(row) * bm.pitch;
      std::copy(src, src + out.width,
                up.coverage.begin() + static_cast<std::ptrdiff_t>(row) * out.width);
    }
  }
  FT_Done_Glyph(g);
  return &(glyphs_[key] = out);
}

int FontAtlas::rasterPixelSize(int pixelSize) {
  constexpr int kExactUpTo = 48, kEighthsUpTo = 96;
  if (pixelSize <= kExactUpTo) return pixelSize;
  // The ladder's sizes are whole pixels (so a size on it maps to itself): eighths of an octave
  // up to 96 pixels, quarters above, where glyphs are large (the score zooms from 220 pixels to
  // 110 at every point, and its digits at every eighth filled most of the atlas).
  auto rung = [](int step) {
    const double size = step <= 8 ? kExactUpTo * std::exp2(step / 8.0)
                                  : kEighthsUpTo * std::exp2((step - 8) / 4.0);
    return static_cast<int>(std::ceil(size - 1e-6));
  };
  const double octaves = std::log2(static_cast<double>(pixelSize) / kExactUpTo);
  int step = octaves <= 1 ? static_cast<int>(8 * octaves) : 8 + static_cast<int>(4 * (octaves - 1));
  step = std::max(0, step - 1);  // below the rung, whatever the rounding; the loop finds it
  while (rung(step) < pixelSize) ++step;
  return rung(step);
}

bool FontAtlas::layout(const TextRequest& request, TextLayout& out) {
  out = TextLayout{};
  full_ = false;
  Face* f = face(request);
  if (!f) return false;
  const int wanted = std::clamp(request.pixelSize, 1, 1000);
  const int px = rasterPixelSize(wanted);
  if (f->sizeSet != px) {
    FT_Set_Pixel_Sizes(f->face, 0, static_cast<FT_UInt>(px));
    f->sizeSet = px;
  }
  // Metrics of the raster size, in pixels of the size asked for.
  const float scale = static_cast<float>(wanted) / static_cast<float>(px);
  const float ascender = scale * static_cast<float>(f->face->size->metrics.ascender) / 64.0f;
  const float descender = scale * static_cast<float>(f->face->size->metrics.descender) / 64.0f;
  const float lineHeight = scale * static_cast<float>(f->face->size->metrics.height) / 64.0f;
  // A scaled text's outline in whole quarter pixels of its raster size, so that the sizes sharing
  // a raster size also share its outlined glyphs.
  int outline64 = static_cast<int>(std::lround(request.outlineRadius / scale * 64.0f));
  if (px != wanted) outline64 = (outline64 + 8) / 16 * 16;
  if (f->shaper) hb_ft_font_changed(f->shaper);

  // Each paragraph is shaped whole (so kerning pairs and the font's positioning apply, also
  // where they live only in its GPOS table), then broken into lines: at "\n", and at the last
  // space before a line would overflow the element.
  struct Item {
    std::uint32_t glyphIndex;
    float advance, dx, dy;  // pixels
    bool space;
  };
  std::vector<std::vector<Item>> lines;
  const float maxWidth = std::abs(request.size.x);
  const std::vector<std::uint32_t> cps = decodeUtf8(request.text);
  auto measure = [](const std::vector<Item>& line) {
    float w = 0;
    for (const auto& it : line) w += it.advance;
    return w;
  };
  if (!shapeBuffer_) shapeBuffer_ = hb_buffer_create();
  auto* buffer = static_cast<hb_buffer_t*>(shapeBuffer_);
  std::vector<std::uint32_t> paragraph;
  auto shapeParagraph = [&] {
    lines.emplace_back();
    if (paragraph.empty()) return;
    hb_buffer_reset(buffer);
    hb_buffer_add_codepoints(buffer, paragraph.data(), static_cast<int>(paragraph.size()), 0,
                             static_cast<int>(paragraph.size()));
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(f->shaper, buffer, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &count);
    float width = 0;
    for (unsigned i = 0; i < count; ++i) {
      const bool space = info[i].cluster < paragraph.size() && paragraph[info[i].cluster] == ' ';
      const Item item{info[i].codepoint, scale * static_cast<float>(pos[i].x_advance) / 64.0f,
                      scale * static_cast<float>(pos[i].x_offset) / 64.0f,
                      scale * static_cast<float>(pos[i].y_offset) / 64.0f, space};
      auto& line = lines.back();
      line.push_back(item);
      width += item.advance;
      if (maxWidth > 0 && line.size() > 1 && width > maxWidth) {
        // Break at the last space; a single overlong word stays on its line.
        for (std::size_t k = line.size() - 1; k > 0; --k) {
          if (line[k].space) {
            std::vector<Item> rest(line.begin() + static_cast<std::ptrdiff_t>(k) + 1, line.end());
            line.resize(k);
            width = measure(rest);
            lines.push_back(std::move(rest));
            break;
          }
        }
      }
    }
    paragraph.clear();
  };
  for (std::uint32_t cp : cps) {
    if (cp == '\r') continue;
    if (cp == '\n') {
      shapeParagraph();
      continue;
    }
    paragraph.push_back(cp);
  }
  shapeParagraph();
  if (full_) return false;

  const float blockHeight =
      static_cast<float>(lines.size() - 1) * lineHeight + (ascender - descender);
  const float top = request.center.y + blockHeight / 2.0f;
  const float halfW = maxWidth / 2.0f;
  const float invWidth = 1.0f / static_cast<float>(side_);
  for (std::size_t li = 0; li < lines.size(); ++li) {
    const float baseline = top - ascender - static_cast<float>(li) * lineHeight;
    const float w = measure(lines[li]);
    out.width = std::max(out.width, w);
    float x = request.center.x - w / 2.0f;
    if (request.align == TextAlign::Left) x = request.center.x - halfW;
    if (request.align == TextAlign::Right) x = request.center.x + halfW - w;
    for (const auto& it : lines[li]) {
      for (int pass = 0; pass < (outline64 > 0 ? 2 : 1); ++pass) {
        const Glyph* g = glyph(*f, it.glyphIndex, px, pass == 0 ? 0 : outline64);
        if (full_) return false;
        if (!g || g->width == 0) continue;
        GlyphQuad q;
        q.min = {x + it.dx + scale * static_cast<float>(g->left),
                 baseline + it.dy + scale * static_cast<float>(g->top - g->height)};
        q.max = {q.min.x + scale * static_cast<float>(g->width),
                 baseline + it.dy + scale * static_cast<float>(g->top)};
        // Read after the glyph is placed: placing it may have made the atlas taller.
        const float invHeight = 1.0f / static_cast<float>(height_);
        q.uvMin = {static_cast<float>(g->x) * invWidth, static_cast<float>(g->y) * invHeight};
        q.uvMax = {static_cast<float>(g->x + g->width) * invWidth,
                   static_cast<float>(g->y + g->height) * invHeight};
        (pass == 0 ? out.face : out.outline).push_back(q);
      }
      x += it.advance;
    }
    out.caretBottom = {x, baseline + descender};
  }
  out.caretHeight = ascender - descender;
  return true;
}

}  // namespace velmora::engine
