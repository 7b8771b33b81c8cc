// Retry after a death, at several waits: the character is put back together, drops onto the track
// at rest and upright, and runs on.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "game/state/game_state.hpp"
#include "game/state/helper.hpp"
#include "platform/clock.hpp"
#include "platform/input.hpp"
#include "platform/object.hpp"
#include "platform/scene.hpp"
#include "support/game_fixture.hpp"

namespace velmora::game {
namespace {

using tests::GameFixture;

struct RetryCase {
  const char* name;
  float waitSeconds;  // between the death and the retry
};

class RetryTest : public ::testing::TestWithParam<RetryCase> {};

// Runs frames until the state is dead; false when it does not happen within the limit.
bool runUntilDead(GameFixture& game, int limit) {
  for (int i = 0; i < limit; ++i) {
    if (GameState::isDead()) return true;
    game.run(1);
  }
  return GameState::isDead();
}

TEST_P(RetryTest, TheCharacterDropsBackOntoTheTrackAndRuns) {
  const RetryCase& c = GetParam();
  GameFixture game;
  game.start(40);
  GameController& gc = game.controller();
  gc.gameRestart();
  platform::Object player = platform::scene::findByTag("Player");
  ASSERT_TRUE(player);
  const int parts = player.childCount();
  ASSERT_GT(parts, 0);
  std::vector<platform::Vec3> partPositions;
  for (int i = 0; i < parts; ++i) partPositions.push_back(player.child(i).localPosition());

  // No input: the walk-in, then the first obstacle ends the run.
  ASSERT_TRUE(runUntilDead(game, 60 * 30));
  game.run(static_cast<int>(std::lround(c.waitSeconds * 60)));
  ASSERT_TRUE(player.child(0).hasRigidBody());

  gc.gameRetry();
  const float retriedAt = platform::gameTime();
  // Put back together at once: no break-apart bodies, every part where the template has it.
  for (int i = 0; i < parts; ++i) {
    EXPECT_FALSE(player.child(i).hasRigidBody()) << "part " << i;
    EXPECT_LT(platform::distance(player.child(i).localPosition(), partPositions[i]), 1e-4f)
        << "part " << i;
  }

  // Falling, not standing: a press and release during the drop does not jump.
  EXPECT_FALSE(Helper::getGrounded());
  auto& in = game.rt().input();
  const int now = static_cast<int>(game.rt().runtime().frameNumber());
  in.press(now + 10, platform::Key::Space);
  in.release(now + 40, platform::Key::Space);
  float lowest = player.position().y;
  while (platform::gameTime() < retriedAt + 2.5f) {
    game.run(1);
    if (!Helper::getGrounded())
      ASSERT_LE(player.rigidBody().velocity().y, 0.5f) << "jumped during the drop";
    ASSERT_FALSE(GameState::isDead()) << "died " << platform::gameTime() - retriedAt
                                      << " s after the retry at y " << player.position().y
                                      << " x " << player.position().x;
    lowest = std::min(lowest, player.position().y);
  }
  // It fell straight down at x = 0 onto the track and stands there upright.
  EXPECT_NEAR(player.position().x, 0, 0.3f);
  EXPECT_GT(lowest, -0.1f);
  EXPECT_TRUE(Helper::getGrounded());
  const float tilt = player.eulerDegrees().z;
  EXPECT_TRUE(tilt < 10 || tilt > 350) << tilt;
  EXPECT_LT(std::fabs(player.rigidBody().velocity().x), 0.5f);
}

INSTANTIATE_TEST_SUITE_P(Waits, RetryTest,
                         ::testing::Values(RetryCase{"HalfASecond", 0.5f}, RetryCase{"OneSecond", 1},
                                           RetryCase{"ThreeSeconds", 3},
                                           RetryCase{"TenSeconds", 10}),
                         [](const ::testing::TestParamInfo<RetryCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace velmora::game
