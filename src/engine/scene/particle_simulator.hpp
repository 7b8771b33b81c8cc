#pragma once
// CPU particles: continuous emission while playing, bursts of n, motion under the system's own
// gravity, fading out at the end of their lifetime. Deterministic for a given seed.

#include <cstdint>

#include "platform/math.hpp"

namespace velmora::engine {

class Scene;
struct ParticlePart;

// Advances every particle system of a scene.
class ParticleSimulator {
 public:
  // Seeds the generator that scatters the particles.
  void seed(std::uint64_t seed) { state_ = seed ^ 0x9E3779B97F4A7C15ull; }
  // Adds n particles at a world position.
  void emit(ParticlePart& system, platform::Vec3 origin, int n);
  // Moves, ages and emits for dt seconds of game time.
  void advance(Scene& scene, float dt);

 private:
  float uniform();  // in [0, 1)
  std::uint64_t state_ = 0x9E3779B97F4A7C15ull;
};

}  // namespace velmora::engine
