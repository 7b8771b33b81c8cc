#include "engine/scene/particle_simulator.hpp"

#include <algorithm>
#include <cmath>

#include "engine/scene/scene.hpp"

namespace velmora::engine {
namespace {

// Live particles of one system never exceed this (a runaway rate cannot eat the memory).
constexpr std::size_t kMaxParticles = 4096;

}  // namespace

float ParticleSimulator::uniform() {
  // splitmix64: small, fast and good enough to scatter particles.
  std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  return static_cast<float>(z >> 40) / static_cast<float>(1ull << 24);
}

void ParticleSimulator::emit(ParticlePart& system, platform::Vec3 origin, int n) {
  const ParticlesDesc& s = system.settings;
  for (int i = 0; i < n && system.particles.size() < kMaxParticles; ++i) {
    // A direction in the upper half, opened by `spread` (0: straight up, 1: any way up).
    float angle = uniform() * 6.2831853f;
    float tilt = uniform() * std::clamp(s.spread, 0.0f, 1.0f) * 1.5707963f;
    platform::Vec3 dir{std::sin(tilt) * std::cos(angle), std::cos(tilt),
                       std::sin(tilt) * std::sin(angle)};
    float speed = s.speedMin + (s.speedMax - s.speedMin) * uniform();
    system.particles.push_back({origin, dir * speed, 0.0f, std::max(s.lifetime, 0.01f)});
  }
}

void ParticleSimulator::advance(Scene& scene, float dt) {
  for (std::uint32_t id : scene.particleObjects()) {
    ObjectData* data = scene.get(id);
    ParticlePart& system = *data->particles;
    for (Particle& p : system.particles) {
      p.age += dt;
      p.velocity.y += system.settings.gravity * dt;
      p.position = p.position + p.velocity * dt;
    }
    std::erase_if(system.particles, [](const Particle& p) { return p.age >= p.lifetime; });
    if (system.playing && system.settings.rate > 0 && scene.isActiveInScene(id)) {
      system.emitCarry += system.settings.rate * dt;
      int n = static_cast<int>(system.emitCarry);
      system.emitCarry -= static_cast<float>(n);
      if (n > 0) emit(system, scene.world(*data).position, n);
    }
  }
}

}  // namespace velmora::engine
