/*
 * Maps raw 32-bit draws onto integer and float ranges, and rounds floats to int with ties to even.
 */
#include "engine/services/random.hpp"

#include <cmath>
#include <limits>

namespace velmora::engine {

int Random::range(int a, int b) {
  if (b <= a) return a;
  // Widened first, since b - a can overflow int. For range(1, 7) the span is 6, and a draw of
  // 0x80000000 gives offset 3, result 4.
  auto span = static_cast<std::uint64_t>(static_cast<std::int64_t>(b) - a);
  // Multiply-shift maps a 32-bit draw onto the span without the bias of a modulo.
  auto offset = (static_cast<std::uint64_t>(next()) * span) >> 32;
  return static_cast<int>(a + static_cast<std::int64_t>(offset));
}

float Random::range(float a, float b) {
  if (!(b > a)) return a;
  double unit =
      static_cast<double>(next()) / static_cast<double>(std::numeric_limits<std::uint32_t>::max());
  auto v = static_cast<float>(a + (static_cast<double>(b) - a) * unit);
  // Narrowing to float may round up past b.
  return v > b ? b : v;
}

int roundHalfEven(float value) {
  double v = value;
  double lower = std::floor(v);
  double diff = v - lower;
  double r;
  if (diff > 0.5) {
    r = lower + 1;
  } else if (diff < 0.5) {
    r = lower;
  } else {
    // For -2.5, lower is -3, which is odd, so the result is -2.
    r = std::fmod(lower, 2.0) == 0 ? lower : lower + 1;
  }
  // Converting an out-of-range double to int is undefined, so the result is clamped first.
  if (r > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (r < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(r);
}

}  // namespace velmora::engine
