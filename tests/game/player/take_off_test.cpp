// One jump per take-off on a track of short blocks sliding under the character, as in a run: the
// grounded flag stays clear from the release to the landing, a press in the air never jumps, and
// every jump is heard.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/headless/recording_audio.hpp"
#include "game/state/helper.hpp"
#include "platform/behaviour.hpp"
#include "platform/clock.hpp"
#include "platform/input.hpp"
#include "player_scene.hpp"

namespace velmora::tests {
namespace {

using game::Helper;
using platform::Key;

// Slides its block towards the character like the track does.
struct Slider : platform::BehaviourOf<Slider> {
  void update() override {
    object().translate({-3 * platform::frameTime(), 0, 0}, platform::Space::World);
  }
};

// Lays blocks two units long with their tops at y = 0 from x = -9 on.
void layTrack() {
  for (int i = 0; i < 60; ++i) {
    platform::Object block = platform::scene::create("Terrain_" + std::to_string(i));
    block.setPosition({-9.0f + 2.0f * static_cast<float>(i), -1, 0.5f});
    block.setLocalScale({2, 2, 1});
    block.addCollider();
    block.addBehaviour<Slider>();
  }
}

int jumpSounds(HeadlessRuntime& rt) {
  int n = 0;
  for (const auto& e : rt.audio().events())
    if (e.kind == engine::RecordingAudio::Event::Kind::OneShot && e.clip == "Sounds/jump") ++n;
  return n;
}

TEST(PlayerTakeOff, EachReleaseLeavesTheGroundUntilTheLandingAndAirPressesDoNothing) {
  PlayerScene s({.ground = false});
  layTrack();
  s.run(30);
  ASSERT_TRUE(Helper::getGrounded());
  auto& in = s.rt().input();
  int jumps = 0;
  // Holds of 3 to 23 frames, released at frames that fall anywhere along the blocks.
  for (int hold = 3; hold <= 23; ++hold) {
    const int pressAt = static_cast<int>(s.rt().runtime().frameNumber()) + 1;
    in.press(pressAt, Key::Space);
    in.release(pressAt + hold, Key::Space);
    s.run(hold + 1);
    ASSERT_FALSE(Helper::getGrounded()) << "hold " << hold;
    ++jumps;
    // Airborne until it has come back down: no contact re-grounds it on the way up.
    bool pressedInAir = false;
    float peak = s.runner().position().y;
    for (int i = 0; i < 240 && !Helper::getGrounded(); ++i) {
      const float vy = s.runner().rigidBody().velocity().y;
      // (Flights of holds of 10 frames or more are long enough for a press and release.)
      if (!pressedInAir && hold >= 10 && vy < 0.5f) {
        // At the top of the flight: a press and release must not jump again.
        const int now = static_cast<int>(s.rt().runtime().frameNumber());
        in.press(now + 1, Key::Space);
        in.release(now + 3, Key::Space);
        pressedInAir = true;
      }
      s.run(1);
      peak = std::fmax(peak, s.runner().position().y);
      if (!Helper::getGrounded()) continue;
      EXPECT_LT(s.runner().rigidBody().velocity().y, 0.5f) << "grounded while rising, hold " << hold;
    }
    ASSERT_TRUE(Helper::getGrounded()) << "hold " << hold;
    // The peak is the first jump's: power hold/6, rise p^2 / 19.6 (plus a margin for the steps).
    const float power = static_cast<float>(hold) / 6.0f;
    EXPECT_LT(peak - 0.5f, power * power / 19.6f + 0.1f) << "hold " << hold;
    s.run(12);  // let the air press end on the ground before the next one
  }
  // The air presses were released in the air: refused, silent.
  EXPECT_EQ(jumpSounds(s.rt()), jumps);
}

}  // namespace
}  // namespace velmora::tests
