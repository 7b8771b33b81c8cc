/*
 * Shapes are drawn into a pixel buffer by working out, for each pixel near the shape, how much of
 * it is covered, and handing that to blend. Blend does the clipping and the alpha arithmetic for
 * all of them, so the shapes may pass positions outside the picture and coverages outside 0..1.
 * The finished buffer is flattened to RGBA bytes and encoded as PNG in memory.
 */
#include "assetgen/image.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <stb_image_write.h>

namespace velmora::tools {

Rgba mix(Rgba a, Rgba b, double t) {
  t = std::clamp(t, 0.0, 1.0);
  auto m = [t](std::uint8_t x, std::uint8_t y) {
    // The difference is taken as int, so it may be negative: 200 to 100 at t = 0.25 gives 175.
    return static_cast<std::uint8_t>(std::lround(x + (y - x) * t));
  };
  return {m(a.r, b.r), m(a.g, b.g), m(a.b, b.b), m(a.a, b.a)};
}

Image::Image(int width, int height, Rgba fill)
    : w_(width), h_(height), px_(static_cast<std::size_t>(width) * height, fill) {
  if (width < 1 || height < 1) throw std::invalid_argument("empty image");
}

Rgba Image::at(int x, int y) const {
  if (x < 0 || y < 0 || x >= w_ || y >= h_) return {0, 0, 0, 0};
  return px_[static_cast<std::size_t>(y) * w_ + x];
}

void Image::set(int x, int y, Rgba c) {
  if (x < 0 || y < 0 || x >= w_ || y >= h_) return;
  px_[static_cast<std::size_t>(y) * w_ + x] = c;
}

// Source-over with colours not multiplied by alpha. Half coverage of opaque white gives grey 128
// on opaque black, but white with alpha 128 on a transparent pixel.
void Image::blend(int x, int y, Rgba c, double coverage) {
  if (x < 0 || y < 0 || x >= w_ || y >= h_) return;
  const double a = std::clamp(coverage, 0.0, 1.0) * c.a / 255.0;
  // This return also keeps oa above zero for the division below.
  if (a <= 0) return;
  Rgba& d = px_[static_cast<std::size_t>(y) * w_ + x];
  const double da = d.a / 255.0, oa = a + da * (1 - a);
  auto ch = [&](std::uint8_t s, std::uint8_t t) {
    return static_cast<std::uint8_t>(std::lround((s * a + t * da * (1 - a)) / oa));
  };
  d = {ch(c.r, d.r), ch(c.g, d.g), ch(c.b, d.b), static_cast<std::uint8_t>(std::lround(oa * 255))};
}

// Both corners are included: x0 = 2 and x1 = 4 fill three columns.
void Image::rect(int x0, int y0, int x1, int y1, Rgba c) {
  for (int y = std::max(0, y0); y <= std::min(h_ - 1, y1); ++y)
    for (int x = std::max(0, x0); x <= std::min(w_ - 1, x1); ++x) blend(x, y, c);
}

void Image::disc(double cx, double cy, double r, Rgba c) {
  for (int y = static_cast<int>(cy - r - 1); y <= static_cast<int>(cy + r + 1); ++y)
    for (int x = static_cast<int>(cx - r - 1); x <= static_cast<int>(cx + r + 1); ++x) {
      // Distances are measured from the pixel's centre. Coverage falls from 1 to 0 over one pixel
      // across the edge and is 0.5 at distance r.
      const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
      blend(x, y, c, r + 0.5 - d);
    }
}

void Image::roundRect(double x0, double y0, double x1, double y1, double radius, Rgba c) {
  for (int y = static_cast<int>(y0) - 1; y <= static_cast<int>(y1) + 1; ++y)
    for (int x = static_cast<int>(x0) - 1; x <= static_cast<int>(x1) + 1; ++x) {
      const double px = x + 0.5, py = y + 0.5;
      // How far the centre lies outside the rectangle shrunk by radius, zero within it. There d is
      // -radius, so full coverage of the interior takes a radius of at least 0.5.
      const double qx = std::max({x0 + radius - px, px - (x1 - radius), 0.0});
      const double qy = std::max({y0 + radius - py, py - (y1 - radius), 0.0});
      const double d = std::hypot(qx, qy) - radius;
      blend(x, y, c, 0.5 - d);
    }
}

void Image::line(double x0, double y0, double x1, double y1, double width, Rgba c) {
  const double r = width / 2, dx = x1 - x0, dy = y1 - y0, len2 = dx * dx + dy * dy;
  for (int y = static_cast<int>(std::min(y0, y1) - r - 1);
       y <= static_cast<int>(std::max(y0, y1) + r + 1); ++y)
    for (int x = static_cast<int>(std::min(x0, x1) - r - 1);
         x <= static_cast<int>(std::max(x0, x1) + r + 1); ++x) {
      const double px = x + 0.5, py = y + 0.5;
      // The nearest point of the segment, as a fraction of its length. The clamp makes the round
      // ends; a segment of zero length becomes a dot.
      const double t =
          len2 > 0 ? std::clamp(((px - x0) * dx + (py - y0) * dy) / len2, 0.0, 1.0) : 0;
      const double d = std::hypot(px - (x0 + t * dx), py - (y0 + t * dy));
      blend(x, y, c, r + 0.5 - d);
    }
}

void Image::polygon(const std::vector<std::pair<double, double>>& pts, Rgba c) {
  if (pts.size() < 3) return;
  double minX = pts[0].first, maxX = minX, minY = pts[0].second, maxY = minY;
  for (const auto& [x, y] : pts) {
    minX = std::min(minX, x), maxX = std::max(maxX, x);
    minY = std::min(minY, y), maxY = std::max(maxY, y);
  }
  auto insideAt = [&](double px, double py) {
    bool in = false;
    // j trails i by one and starts at the last point, so the closing edge is tested too.
    for (std::size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
      const auto [xi, yi] = pts[i];
      const auto [xj, yj] = pts[j];
      // An edge counts only when its ends lie on different sides of py. That skips horizontal
      // edges, so the division never meets zero, and counts a shared corner once.
      if ((yi > py) != (yj > py) && px < (xj - xi) * (py - yi) / (yj - yi) + xi) in = !in;
    }
    return in;
  };
  for (int y = static_cast<int>(minY) - 1; y <= static_cast<int>(maxY) + 1; ++y)
    for (int x = static_cast<int>(minX) - 1; x <= static_cast<int>(maxX) + 1; ++x) {
      int hits = 0;
      // Samples sit at 1/8, 3/8, 5/8 and 7/8 of the pixel each way; 8 hits of 16 give coverage
      // 0.5.
      for (int sy = 0; sy < 4; ++sy)
        for (int sx = 0; sx < 4; ++sx) hits += insideAt(x + (sx + 0.5) / 4, y + (sy + 0.5) / 4);
      if (hits) blend(x, y, c, hits / 16.0);
    }
}

namespace {

// The encoder's write callback: context is the Bytes being filled, and each call appends, so the
// data may arrive in pieces.
void appendBytes(void* context, void* data, int size) {
  auto* out = static_cast<Bytes*>(context);
  const auto* p = static_cast<const std::uint8_t*>(data);
  out->insert(out->end(), p, p + size);
}

}  // namespace

Bytes Image::png() const {
  std::vector<std::uint8_t> raw;
  raw.reserve(px_.size() * 4);
  // The encoder expects four bytes per pixel in this order, in rows of w_ * 4 bytes without gaps.
  for (const Rgba& p : px_) raw.insert(raw.end(), {p.r, p.g, p.b, p.a});
  Bytes out;
  if (!stbi_write_png_to_func(appendBytes, &out, w_, h_, 4, raw.data(), w_ * 4))
    throw std::runtime_error("PNG encoding failed");
  return out;
}

}  // namespace velmora::tools
