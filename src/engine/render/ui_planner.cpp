// The interface part of the front end: every item laid out as triangles of one vertex array, in
// drawing order, split into batches only where the texture read changes (a picture, or the font
// atlas for text); plain colours join any batch.

#include <algorithm>
#include <cmath>

#include "engine/render/frame_planner.hpp"

#include "engine/assets/asset_library.hpp"

namespace velmora::engine {

void FramePlanner::planUi(const FrameDesc& frame, DrawLists& out) {
  std::vector<UiVertex>& verts = out.uiVertices;
  std::vector<UiBatch>& batches = out.ui;
  auto color8 = [](const glm::vec4& c, std::uint8_t* rgba) {
    for (int i = 0; i < 4; ++i)
      rgba[i] = static_cast<std::uint8_t>(std::lround(std::clamp(c[i], 0.0f, 1.0f) * 255.0f));
  };
  auto quad = [&](glm::vec2 lo, glm::vec2 hi, glm::vec2 uvLo, glm::vec2 uvHi, const glm::vec4& c,
                  int mode, const Image* image) {
    const auto at = static_cast<std::uint32_t>(verts.size());
    if (batches.empty()) batches.push_back({nullptr, false, at, 0});
    if (mode != 2) {
      // A batch of plain colours only so far takes the texture of its first picture or glyph.
      UiBatch& last = batches.back();
      const bool undecided = last.image == nullptr && !last.glyphs;
      const bool glyph = mode == 1;
      if (!undecided && (glyph != last.glyphs || (!glyph && last.image != image)))
        batches.push_back({nullptr, false, at, 0});
      batches.back().glyphs = glyph;
      batches.back().image = glyph ? nullptr : image;
    }
    std::uint8_t rgba[4];
    color8(c, rgba);
    const auto m = static_cast<float>(mode);
    // Two triangles; v runs down from the top of the picture.
    const UiVertex corners[4] = {{lo.x, lo.y, uvLo.x, uvHi.y, rgba[0], rgba[1], rgba[2], rgba[3], m},
                                 {hi.x, lo.y, uvHi.x, uvHi.y, rgba[0], rgba[1], rgba[2], rgba[3], m},
                                 {hi.x, hi.y, uvHi.x, uvLo.y, rgba[0], rgba[1], rgba[2], rgba[3], m},
                                 {lo.x, hi.y, uvLo.x, uvLo.y, rgba[0], rgba[1], rgba[2], rgba[3], m}};
    for (int k : {0, 1, 2, 0, 2, 3}) verts.push_back(corners[k]);
    batches.back().count += 6;
  };

  // Lay out every item. When the glyph atlas grew taller on the way, the glyphs laid out before
  // have v coordinates for the old height: lay out again (the glyphs are placed, so this grows
  // nothing more). When it ran full, start it afresh and lay out again, once; when the frame's
  // texts alone do not fit, let it grow past its limit.
  bool afresh = false;
  for (;;) {
    const int atlasHeight = atlas_->height();
    verts.clear();
    batches.clear();
    bool atlasFull = false;
    TextLayout layout;
    for (const UiItem& item : frame.ui) {
      const glm::vec2 half = item.size * 0.5f;
      if (item.kind == UiItem::Kind::Image) {
        if (item.color.a <= 0.0f) continue;
        glm::vec2 lo = item.center - glm::abs(half), hi = item.center + glm::abs(half);
        glm::vec2 uvLo(0.0f), uvHi(1.0f);
        if (item.size.x < 0) std::swap(uvLo.x, uvHi.x);
        if (item.size.y < 0) std::swap(uvLo.y, uvHi.y);
        quad(lo, hi, uvLo, uvHi, item.color, item.image ? 0 : 2, item.image);
        continue;
      }
      const FontData* font = item.font ? item.font : defaultFont_;
      if (!font || (item.text.empty() && !item.caret)) continue;
      TextRequest req;
      req.fontKey = font;
      req.fontBytes = &font->bytes;
      req.text = item.text;
      req.pixelSize = std::max(1, static_cast<int>(std::lround(item.fontSize)));
      const bool outline = item.outlineColor.a > 0.0f && item.outlineWidth > 0.0f;
      req.outlineRadius =
          outline ? std::max(1.0f, item.outlineWidth * item.fontSize * 0.25f) : 0.0f;
      req.center = item.center;
      req.size = item.size;
      req.align = item.align;
      if (!atlas_->layout(req, layout)) {
        if (atlas_->full()) {
          atlasFull = true;
          break;
        }
        continue;
      }
      for (const auto& g : layout.outline)
        quad(g.min, g.max, g.uvMin, g.uvMax, item.outlineColor, 1, nullptr);
      for (const auto& g : layout.face)
        quad(g.min, g.max, g.uvMin, g.uvMax, item.faceColor, 1, nullptr);
      if (item.caret) {
        const float w = std::max(2.0f, item.fontSize / 16.0f);
        quad(layout.caretBottom, layout.caretBottom + glm::vec2(w, layout.caretHeight), {0, 0},
             {1, 1}, item.faceColor, 2, nullptr);
      }
    }
    if (atlasFull && !afresh) {
      atlas_->reset();
      afresh = true;
      continue;
    }
    // The frame's texts alone do not fit: the atlas may grow taller (what is placed stays).
    if (atlasFull && atlas_->raiseLimit()) continue;
    // Done once nothing was laid out for an older height (also when some texts do not fit even
    // the whole atlas: those before them are drawn).
    if (atlas_->height() == atlasHeight) break;
  }
}

}  // namespace velmora::engine
