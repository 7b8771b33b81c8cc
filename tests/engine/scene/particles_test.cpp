// CPU particles: bursts, continuous emission while playing, ageing out, and the same particles
// for the same seed.

#include <gtest/gtest.h>

#include "engine/assets/object_desc.hpp"
#include "platform/scene.hpp"
#include "support/headless_runtime.hpp"

namespace velmora {
namespace {

namespace scene = platform::scene;

platform::Object makeDust(tests::HeadlessRuntime& rt, float rate) {
  engine::ObjectDesc desc;
  desc.name = "DustParticles";
  desc.position = {1, 2, 3};
  desc.particles = engine::ParticlesDesc{};
  desc.particles->lifetime = 0.5f;
  desc.particles->rate = rate;
  return platform::Object(rt.scene().build(desc, 0, "test"));
}

TEST(ParticlesTest, BurstsAgeOutAfterTheirLifetime) {
  tests::HeadlessRuntime::Options options;
  options.frameTime = 0.1f;
  tests::HeadlessRuntime rt(std::move(options));
  platform::ParticleSystem dust = makeDust(rt, 0).particles();
  EXPECT_FALSE(dust.isPlaying());  // rate 0: nothing plays by itself
  dust.emit(8);
  EXPECT_EQ(dust.liveCount(), 8);
  rt.run(4);  // 0.4 s
  EXPECT_EQ(dust.liveCount(), 8);
  rt.run(1);  // 0.5 s
  EXPECT_EQ(dust.liveCount(), 0);
  dust.emit(-3);
  EXPECT_EQ(dust.liveCount(), 0);
}

TEST(ParticlesTest, PlayingEmitsAtTheRateAndStopLetsThemFade) {
  tests::HeadlessRuntime::Options options;
  options.frameTime = 0.05f;
  tests::HeadlessRuntime rt(std::move(options));
  platform::ParticleSystem dust = makeDust(rt, 20).particles();
  EXPECT_TRUE(dust.isPlaying());  // a rate in the template plays from the start
  rt.run(20);                     // one second: 20 emitted, those of the last 0.5 s alive
  EXPECT_NEAR(dust.liveCount(), 10, 1);
  dust.stop();
  EXPECT_FALSE(dust.isPlaying());
  rt.run(10);
  EXPECT_EQ(dust.liveCount(), 0);
  dust.play();
  rt.run(4);
  EXPECT_GT(dust.liveCount(), 0);
}

TEST(ParticlesTest, TheSameSeedGivesTheSameParticles) {
  auto positions = [](std::uint64_t seed) {
    tests::HeadlessRuntime::Options options;
    options.seed = seed;
    tests::HeadlessRuntime rt(std::move(options));
    platform::Object dust = makeDust(rt, 0);
    dust.particles().emit(5);
    rt.run(3);
    std::vector<float> out;
    for (const engine::Particle& p : rt.scene().get(dust.id())->particles->particles)
      out.insert(out.end(), {p.position.x, p.position.y, p.position.z});
    return out;
  };
  EXPECT_EQ(positions(7), positions(7));
  EXPECT_NE(positions(7), positions(8));
}

}  // namespace
}  // namespace velmora
