#pragma once
// An RGBA picture with the few drawing operations the generated pictures need, written as PNG.

#include <cstdint>
#include <vector>

#include "assetgen/output.hpp"

namespace velmora::tools {

// A colour with alpha, components 0..255.
struct Rgba {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
};

// Linear mix of two colours (t = 0 gives a, 1 gives b).
Rgba mix(Rgba a, Rgba b, double t);

// Pixels in rows from the top.
class Image {
 public:
  // A picture of width x height pixels, all of one colour.
  Image(int width, int height, Rgba fill = {0, 0, 0, 0});
  // Width in pixels.
  int width() const { return w_; }
  // Height in pixels.
  int height() const { return h_; }
  // The pixel at (x, y), y from the top; outside the picture gives transparent black.
  Rgba at(int x, int y) const;
  // Sets a pixel (ignored outside).
  void set(int x, int y, Rgba c);
  // Draws c over the pixel with coverage (0..1) times c's alpha.
  void blend(int x, int y, Rgba c, double coverage = 1);
  // Fills a rectangle.
  void rect(int x0, int y0, int x1, int y1, Rgba c);
  // A filled disc with a soft (anti-aliased) edge.
  void disc(double cx, double cy, double r, Rgba c);
  // A filled rectangle with rounded corners and a soft edge.
  void roundRect(double x0, double y0, double x1, double y1, double radius, Rgba c);
  // A thick line with round ends.
  void line(double x0, double y0, double x1, double y1, double width, Rgba c);
  // A filled polygon (even-odd), anti-aliased by 4x4 supersampling.
  void polygon(const std::vector<std::pair<double, double>>& points, Rgba c);
  // The picture as PNG bytes.
  Bytes png() const;

 private:
  int w_, h_;
  std::vector<Rgba> px_;
};

}  // namespace velmora::tools
