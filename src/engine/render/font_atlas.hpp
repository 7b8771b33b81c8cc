#pragma once
// Text for the interface: HarfBuzz shapes each paragraph (kerning, positioning), FreeType
// rasterises glyphs at the pixel size asked for (large texts at the sizes of a ladder), and its
// stroker makes the outline glyphs; both go into one 8-bit coverage atlas that the renderer
// uploads, packed on a skyline. Text is laid out into quads in
// screen pixels (y up), outline quads drawn under face quads. The atlas is as wide as it may grow
// tall; it starts low and doubles its height while the glyphs need more rows, up to a limit where
// it reports full and is started afresh (texts whose size changes every frame leave glyphs of sizes
// never drawn again), so the texture holds about what recent frames drew. Only a frame whose own
// texts do not fit raises the limit.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <glm/glm.hpp>

#include "engine/render/frame_desc.hpp"

namespace velmora::engine {

// A system font (a listed package) for texts when the game's own font file is not there.
inline constexpr const char* kSystemFontFile =
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// One glyph bitmap placed on the screen.
struct GlyphQuad {
  glm::vec2 min{0.0f}, max{0.0f};      // screen pixels, y up
  glm::vec2 uvMin{0.0f}, uvMax{0.0f};  // atlas coordinates, v down from the atlas's first row
};

// A laid-out text.
struct TextLayout {
  std::vector<GlyphQuad> outline;  // drawn first, in the outline colour
  std::vector<GlyphQuad> face;     // drawn over it, in the face colour
  glm::vec2 caretBottom{0.0f};     // where an entry caret after the last glyph stands
  float caretHeight = 0;
  float width = 0;  // widest line in pixels
};

// What to lay out.
struct TextRequest {
  const void* fontKey = nullptr;  // identity of the font bytes (cached faces are keyed by it)
  const std::vector<std::uint8_t>* fontBytes = nullptr;  // must outlive the atlas
  std::string_view text;                                 // UTF-8; "\n" breaks lines
  int pixelSize = 32;
  float outlineRadius = 0;             // pixels; 0: no outline glyphs
  glm::vec2 center{0.0f}, size{0.0f};  // the element: lines wrap at spaces to fit its width
  TextAlign align = TextAlign::Center;
};

// FreeType faces and the glyph atlas.
class FontAtlas {
 public:
  // An atlas side pixels wide that starts firstHeight rows tall and grows to firstLimit rows
  // before it reports full (both powers of two, at most side: the glyphs' texture coordinates
  // then scale exactly); log receives one line per font that does not load.
  explicit FontAtlas(int side = 2048, std::function<void(std::string_view)> log = {},
                     int firstHeight = kFirstHeight, int firstLimit = kFirstLimit);
  ~FontAtlas();
  FontAtlas(const FontAtlas&) = delete;
  FontAtlas& operator=(const FontAtlas&) = delete;

  // Rows the atlas starts with.
  static constexpr int kFirstHeight = 128;
  // Rows the atlas grows to before it reports full (see raiseLimit): all of them; a lower limit
  // starts it afresh sooner.
  static constexpr int kFirstLimit = 2048;

  // The size a text of pixelSize is rasterised at: up to 48 pixels itself, above that the next of
  // a ladder of sizes an eighth of an octave apart up to 96 pixels and a quarter above (the
  // glyphs are then drawn scaled down by at most 9% or 16%). A text zooming (the score, a title)
  // meets a new size every frame; each would fill the atlas with glyphs of its own (and rasterise
  // them in that frame).
  static int rasterPixelSize(int pixelSize);
  // Lays out a text; false when the font does not load (logged once per font) or the atlas is
  // full (then reset() and lay out the frame's texts again). The quads' v coordinates are for
  // the atlas's height at the time: when height() changed while a frame's texts were laid out,
  // the ones laid out before the change must be laid out again.
  bool layout(const TextRequest& request, TextLayout& out);
  // Forgets every glyph (the atlas was full); the height stays.
  void reset();
  // Lets the atlas grow to twice the rows it reports full at (at most width()), for texts that
  // do not fit in it even after a reset; false when it may grow no more.
  bool raiseLimit();
  // Whether the last layout ran out of atlas space.
  bool full() const { return full_; }

  // A glyph's coverage bytes waiting to be copied into the atlas texture at (x, y).
  struct PendingGlyph {
    int x = 0, y = 0, width = 0, height = 0;
    std::vector<std::uint8_t> coverage;  // width x height, first row first
  };

  // Width of the atlas in pixels (also the most rows it grows to).
  int width() const { return side_; }
  // Rows of the atlas now: a power of two times the first height, at most width(). The glyphs
  // keep their places when it grows (the rows below the old height are new and zero).
  int height() const { return height_; }
  // Whether the whole atlas must be cleared to zero before the pending glyphs are copied (it
  // was just made, or reset). Everything outside the glyphs, their padding included, is zero.
  bool clearPending() const { return clearPending_; }
  // Glyphs placed since the last markUploaded. The atlas keeps no copy of its texture: only
  // these wait here until the renderer has copied them.
  const std::vector<PendingGlyph>& pendingGlyphs() const { return pending_; }
  // The renderer has cleared the texture (when asked) and copied the pending glyphs.
  void markUploaded() {
    pending_.clear();
    clearPending_ = false;
  }

 private:
  // A step of the skyline: the first free row above columns [x, x + width).
  struct SkylineStep {
    int x = 0, y = 0, width = 0;
  };
  // Row where a glyph of width x height (padding included) would stand on the skyline from
  // step node rightwards; -1 when it does not fit there.
  int skylineFit(std::size_t node, int width, int height) const;
  // The skyline of an empty atlas: its first column and row stay zero, so that filtering at a
  // glyph's left or top edge reads zero there too, as it does at the padding of the others.
  SkylineStep emptySkyline() const { return {1, 1, side_ - 1}; }
  struct Glyph {
    int width = 0, height = 0, left = 0, top = 0;
    int x = 0, y = 0;  // place in the atlas
    float advance = 0;
  };
  struct Face;
  Face* face(const TextRequest& request);
  const Glyph* glyph(Face& face, std::uint32_t index, int pixelSize, int outline64);
  bool place(int width, int height, int& x, int& y);

  int side_;
  int height_;
  int limit_;  // rows beyond which the atlas reports full
  std::function<void(std::string_view)> log_;
  std::vector<SkylineStep> skyline_;  // left to right, covering the width
  void* library_ = nullptr;  // FT_Library
  void* stroker_ = nullptr;  // FT_Stroker
  std::unordered_map<const void*, std::unique_ptr<Face>> faces_;
  void* shapeBuffer_ = nullptr;  // hb_buffer_t, reused by every layout
  std::unordered_map<std::uint64_t, Glyph> glyphs_;
  std::vector<PendingGlyph> pending_;
  bool clearPending_ = true;
  bool full_ = false;
};

// Decodes UTF-8 into code points (malformed bytes become U+FFFD).
std::vector<std::uint32_t> decodeUtf8(std::string_view text);

}  // namespace velmora::engine
