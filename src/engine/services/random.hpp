#pragma once
// The one shared random generator. Seeded runs are reproducible on every platform: the mapping
// from raw draws to ranges is our own, not the standard library's distributions.

#include <cstdint>
#include <random>

namespace velmora::engine {

class Random {
 public:
  // A generator with the given seed.
  explicit Random(std::uint64_t seed = 1) { reseed(seed); }
  // Restarts the sequence from a seed.
  void reseed(std::uint64_t seed) {
    engine_.seed(static_cast<std::mt19937::result_type>(seed ^ (seed >> 32)));
  }
  // An integer in [a, b); a when b <= a.
  int range(int a, int b);
  // A float in [a, b] (both ends reachable); a when b <= a.
  float range(float a, float b);
  // A raw 32-bit draw.
  std::uint32_t next() { return static_cast<std::uint32_t>(engine_()); }

 private:
  std::mt19937 engine_;
};

// The nearest integer, an exact half going to the even neighbour (2.5 gives 2, 3.5 gives 4).
int roundHalfEven(float value);

}  // namespace velmora::engine
