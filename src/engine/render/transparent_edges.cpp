#include "engine/render/transparent_edges.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace velmora::engine {

namespace {

// What is known of a pixel's colour while the rings are filled; the frame of cells around the
// picture is Outside, so a neighbour is found by an offset without bounds checks.
// (Flags: whether any neighbour is known is one test of their union.)
enum : std::uint8_t { kUnknown = 0, kKnown = 1, kQueued = 2, kOutside = 4 };

// Rings of transparent pixels given their nearest visible colour: enough for the smaller levels a
// picture is read at in practice (the eighth ring reaches a pixel of the fourth level). Pixels
// further out take the mean of every visible pixel.
constexpr int kRings = 8;

}  // namespace

bool hasTransparentPixel(const Image& picture) {
  if (!holdsPixels(picture)) return false;
  const std::size_t n = static_cast<std::size_t>(picture.width) * picture.height;
  for (std::size_t i = 0; i < n; ++i)
    if (picture.pixels[i * 4 + 3] == 0) return true;
  return false;
}

bool fillTransparentColour(Image& picture) {
  if (!hasTransparentPixel(picture)) return false;
  const std::ptrdiff_t w = picture.width, h = picture.height, stride = w + 2;
  std::uint8_t* px = picture.pixels.data();
  // Cell (x + 1, y + 1) of the framed grid is pixel (x, y).
  std::vector<std::uint8_t> state(static_cast<std::size_t>(stride * (h + 2)), kOutside);
  const std::array<std::ptrdiff_t, 8> around = {-stride - 1, -stride,    -stride + 1, -1,
                                                1,           stride - 1, stride,      stride + 1};
  const std::array<std::ptrdiff_t, 8> pixelStep = {-w - 1, -w, -w + 1, -1, 1, w - 1, w, w + 1};
  unsigned long long sum[3] = {0, 0, 0}, visible = 0;
  for (std::ptrdiff_t y = 0; y < h; ++y)
    for (std::ptrdiff_t x = 0; x < w; ++x) {
      const std::uint8_t* p = px + (y * w + x) * 4;
      const bool shown = p[3] != 0;
      state[static_cast<std::size_t>((y + 1) * stride + x + 1)] = shown ? kKnown : kUnknown;
      if (!shown) continue;
      for (int c = 0; c < 3; ++c) sum[c] += p[c];
      ++visible;
    }
  if (visible == 0) return false;
  // A ring's cells with their pixels' offsets (a neighbour's pixel is at the same step).
  struct Cell {
    std::ptrdiff_t cell, pixel;
  };
  std::vector<Cell> ring, next;
  for (std::ptrdiff_t y = 0; y < h; ++y)
    for (std::ptrdiff_t x = 0; x < w; ++x) {
      const std::ptrdiff_t cell = (y + 1) * stride + x + 1;
      if (state[static_cast<std::size_t>(cell)] != kUnknown) continue;
      std::uint8_t near = 0;
      for (std::ptrdiff_t d : around) near |= state[static_cast<std::size_t>(cell + d)];
      if (!(near & kKnown)) continue;
      state[static_cast<std::size_t>(cell)] = kQueued;
      ring.push_back({cell, y * w + x});
    }
  for (int rings = 0; rings < kRings && !ring.empty(); ++rings) {
    // Each pixel of the ring takes the mean of the neighbours known before the ring, so the
    // result does not depend on the order the ring is walked in.
    for (const Cell& r : ring) {
      unsigned near[3] = {0, 0, 0}, count = 0;
      for (std::size_t k = 0; k < around.size(); ++k) {
        if (state[static_cast<std::size_t>(r.cell + around[k])] != kKnown) continue;
        const std::uint8_t* n = px + (r.pixel + pixelStep[k]) * 4;
        for (int c = 0; c < 3; ++c) near[c] += n[c];
        ++count;
      }
      std::uint8_t* p = px + r.pixel * 4;
      for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>((near[c] + count / 2) / count);
    }
    for (const Cell& r : ring) state[static_cast<std::size_t>(r.cell)] = kKnown;
    next.clear();
    for (const Cell& r : ring)
      for (std::size_t k = 0; k < around.size(); ++k) {
        const std::ptrdiff_t cell = r.cell + around[k];
        if (state[static_cast<std::size_t>(cell)] != kUnknown) continue;
        state[static_cast<std::size_t>(cell)] = kQueued;
        next.push_back({cell, r.pixel + pixelStep[k]});
      }
    ring.swap(next);
  }
  if (ring.empty()) return true;
  std::uint8_t mean[3];
  for (int c = 0; c < 3; ++c) mean[c] = static_cast<std::uint8_t>((sum[c] + visible / 2) / visible);
  for (std::ptrdiff_t y = 0; y < h; ++y)
    for (std::ptrdiff_t x = 0; x < w; ++x)
      if (state[static_cast<std::size_t>((y + 1) * stride + x + 1)] != kKnown)
        for (int c = 0; c < 3; ++c) px[(y * w + x) * 4 + c] = mean[c];
  return true;
}

}  // namespace velmora::engine
