#include "engine/render/mip_levels.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace velmora::engine {

namespace {

// One axis of a reduction from `from` to `to` samples: for each output sample, the first input
// sample it covers and the weights of the (at most three) samples it covers, summing to 1.
struct Taps {
  std::vector<int> first;
  std::vector<float> weights;  // 3 per output sample
};

Taps taps(int from, int to) {
  Taps t;
  t.first.resize(static_cast<std::size_t>(to));
  t.weights.assign(static_cast<std::size_t>(to) * 3, 0.0f);
  const double scale = static_cast<double>(from) / to;  // input samples per output sample
  for (int o = 0; o < to; ++o) {
    const double begin = o * scale, end = (o + 1) * scale;
    const int first = static_cast<int>(begin);
    t.first[static_cast<std::size_t>(o)] = first;
    for (int k = 0; k < 3 && first + k < from; ++k) {
      const double covered =
          std::min(end, static_cast<double>(first + k + 1)) - std::max(begin, double(first + k));
      t.weights[static_cast<std::size_t>(o) * 3 + static_cast<std::size_t>(k)] =
          static_cast<float>(std::max(0.0, covered) / scale);
    }
  }
  return t;
}

// Both sides even: every pixel is the rounded mean of a 2 x 2 block (what the general path below
// gives too, in a fraction of the time).
Image halfEven(const Image& in) {
  Image out;
  out.width = in.width / 2;
  out.height = in.height / 2;
  out.pixels.resize(static_cast<std::size_t>(out.width) * out.height * 4);
  const std::size_t stride = static_cast<std::size_t>(in.width) * 4;
  for (int y = 0; y < out.height; ++y) {
    const std::uint8_t* top = in.pixels.data() + static_cast<std::size_t>(2 * y) * stride;
    const std::uint8_t* bottom = top + stride;
    std::uint8_t* dst = out.pixels.data() + static_cast<std::size_t>(y) * out.width * 4;
    for (int x = 0; x < out.width; ++x, top += 8, bottom += 8, dst += 4)
      for (int c = 0; c < 4; ++c)
        dst[c] =
            static_cast<std::uint8_t>((top[c] + top[c + 4] + bottom[c] + bottom[c + 4] + 2) / 4);
  }
  return out;
}

Image half(const Image& in) {
  if (in.width % 2 == 0 && in.height % 2 == 0) return halfEven(in);
  Image out;
  out.width = std::max(1, in.width / 2);
  out.height = std::max(1, in.height / 2);
  const Taps tx = taps(in.width, out.width), ty = taps(in.height, out.height);
  // Rows first (in.height rows of out.width pixels), then columns.
  std::vector<float> rows(static_cast<std::size_t>(in.height) * out.width * 4);
  for (int y = 0; y < in.height; ++y)
    for (int x = 0; x < out.width; ++x)
      for (int k = 0; k < 3; ++k) {
        const float w = tx.weights[static_cast<std::size_t>(x) * 3 + static_cast<std::size_t>(k)];
        if (w == 0.0f) continue;
        const std::size_t src =
            (static_cast<std::size_t>(y) * in.width + static_cast<std::size_t>(tx.first[x] + k)) *
            4;
        const std::size_t dst = (static_cast<std::size_t>(y) * out.width + x) * 4;
        for (int c = 0; c < 4; ++c) rows[dst + c] += w * in.pixels[src + c];
      }
  out.pixels.resize(static_cast<std::size_t>(out.width) * out.height * 4);
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x)
      for (int c = 0; c < 4; ++c) {
        float acc = 0;
        for (int k = 0; k < 3; ++k) {
          const float w = ty.weights[static_cast<std::size_t>(y) * 3 + static_cast<std::size_t>(k)];
          if (w == 0.0f) continue;
          acc += w * rows[(static_cast<std::size_t>(ty.first[y] + k) * out.width + x) * 4 + c];
        }
        out.pixels[(static_cast<std::size_t>(y) * out.width + x) * 4 + c] =
            static_cast<std::uint8_t>(std::clamp(acc + 0.5f, 0.0f, 255.0f));
      }
  return out;
}

}  // namespace

std::vector<Image> mipLevels(const Image& picture) {
  std::vector<Image> levels;
  if (!holdsPixels(picture)) return levels;
  for (const Image* last = &picture; last->width > 1 || last->height > 1; last = &levels.back()) {
    Image next = half(*last);
    levels.push_back(std::move(next));
  }
  return levels;
}

}  // namespace velmora::engine
