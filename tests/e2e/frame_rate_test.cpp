// The same scripted run at 60 and at 120 frames per second: the character, the track and
// the camera are at the same places at the same game times. Physics steps at a fixed 0.02 s in
// every case; what differs is only how often the frame routine runs between its steps.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/state/game_state.hpp"
#include "platform/clock.hpp"
#include "platform/input.hpp"
#include "platform/scene.hpp"
#include "support/game_fixture.hpp"

namespace velmora::e2e {
namespace {

using game::GameState;
using game::gameStates;
using platform::Vec3;

// Where things are at one moment of the run.
struct Sample {
  float time = 0;
  bool alive = false;
  Vec3 player, block, coin, camera;
};

// Game times (seconds after the restart) of the presses and releases of the space key, and of
// the samples. All are multiples of 1/60 s, so both rates have a frame at each of them.
constexpr float kPresses[][2] = {{3.0f, 3.5f}, {4.5f, 4.75f}};
constexpr float kSamples[] = {2.0f, 3.2f, 3.6f, 4.0f, 4.5f, 4.9f, 5.5f};

std::vector<Sample> play(float frameTime) {
  tests::HeadlessRuntime::Options options;
  options.frameTime = frameTime;
  tests::GameFixture game(std::move(options));
  game.start(2);
  game.controller().gameRestart();
  const float start = platform::gameTime();
  const int startFrame = static_cast<int>(game.rt().runtime().frameNumber());
  auto frameAt = [&](float t) { return startFrame + static_cast<int>(std::lround(t / frameTime)); };
  for (const auto& press : kPresses) {
    game.rt().input().press(frameAt(press[0]), platform::Key::Space);
    game.rt().input().release(frameAt(press[1]), platform::Key::Space);
  }
  const platform::Object block = platform::scene::find("TerrainObjectsFolder").child(45);
  game.run(1);  // the old track's coins are gone at the end of the restart's frame
  std::vector<platform::Object> coins = game.allNamed("CoinObj");
  // A coin well ahead, bobbing over the track through the whole run.
  platform::Object coin;
  for (platform::Object c : coins)
    if (c.position().x > 25 && (!coin || c.position().x < coin.position().x)) coin = c;
  const platform::Object camera = platform::scene::find("Main Camera");
  std::vector<Sample> samples;
  for (float t : kSamples) {
    while (static_cast<int>(game.rt().runtime().frameNumber()) < frameAt(t)) game.run(1);
    const platform::Object player = platform::scene::findByTag("Player");
    samples.push_back({platform::gameTime() - start, GameState::state == gameStates::Play,
                       player.position(), block.position(), coin.position(), camera.position()});
  }
  return samples;
}

struct RateCase {
  const char* name;
  float frameTime;
};

class FrameRate : public ::testing::TestWithParam<RateCase> {};

// Tolerances. The track, the coins and the camera: 0.05 units (less than the track's travel in
// one physics step at 3 units per second). The character: 0.1 units along x and y; it rocks and
// mirrors its stepping leg at frame times, so its contacts differ a little between the rates.
// Along z (the lane's depth, which nothing in the game measures) it only has to stay in the lane.
constexpr float kTolerance = 0.05f;
constexpr float kPlayerTolerance = 0.1f;

TEST_P(FrameRate, PlacesMatchTheSixtyHertzRun) {
  const std::vector<Sample> reference = play(1.0f / 60);
  const std::vector<Sample> other = play(GetParam().frameTime);
  ASSERT_NE(reference.front().coin.x, 0) << "no coin ahead on the track";
  ASSERT_EQ(reference.size(), other.size());
  int alive = 0;
  for (std::size_t i = 0; i < reference.size(); ++i) {
    const Sample& a = reference[i];
    const Sample& b = other[i];
    SCOPED_TRACE(testing::Message() << "at " << a.time << " s");
    EXPECT_NEAR(a.time, b.time, 1e-3f);
    ASSERT_EQ(a.alive, b.alive);
    if (!a.alive) continue;
    ++alive;
    EXPECT_NEAR(a.player.x, b.player.x, kPlayerTolerance) << "player x";
    EXPECT_NEAR(a.player.y, b.player.y, kPlayerTolerance) << "player y";
    EXPECT_NEAR(b.player.z, 0.5f, 0.15f) << "player z";
    EXPECT_LT(platform::distance(a.block, b.block), kTolerance) << "track";
    EXPECT_LT(platform::distance(a.coin, b.coin), kTolerance) << "coin";
    EXPECT_LT(platform::distance(a.camera, b.camera), kTolerance) << "camera";
  }
  // The comparison saw the run itself, the jumps included.
  EXPECT_GE(alive, 5);
}

INSTANTIATE_TEST_SUITE_P(Rates, FrameRate,
                         ::testing::Values(RateCase{"At120Hz", 1.0f / 120}),
                         [](const ::testing::TestParamInfo<RateCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace velmora::e2e
