#pragma once
// Text drawn into generated pictures with the game's own font (FreeType), with an outline, as the
// game draws its interface texts.

#include <string>

#include "assetgen/image.hpp"

namespace velmora::tools {

// A font loaded from a file.
class Font {
 public:
  // Loads the font file; throws when it cannot be read.
  explicit Font(const std::string& file);
  // Releases the face and the library.
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  // Width in pixels of text at a pixel size.
  double width(const std::string& text, int size) const;
  // Draws text centred on cx with its baseline at y; outline > 0 draws a rim of that many pixels
  // in outlineColour under the face.
  void draw(Image& img, const std::string& text, int size, double cx, double baseline, Rgba face,
            Rgba outlineColour = {0, 0, 0, 0}, double outline = 0) const;

 private:
  struct Impl;
  Impl* impl_;
};

}  // namespace velmora::tools
