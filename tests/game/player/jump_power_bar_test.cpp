// The jump power bar on a 1920 x 1080 screen, and the interface scale function.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/assets/object_desc.hpp"
#include "game/player/jump_power_bar_controller.hpp"
#include "game/state/game_state.hpp"
#include "game/state/helper.hpp"
#include "player_scene.hpp"
#include "support/case_names.hpp"
#include "support/game_statics.hpp"
#include "support/headless_runtime.hpp"

namespace velmora::tests {
namespace {

using game::GameState;
using game::gameStates;
using game::Helper;
using platform::Vec3;

class JumpBar : public ::testing::Test {
 protected:
  // The runtime is built first, in the initialiser list. The game's state and the live charge are
  // static and outlast a test, so they are reset before Play is set; in a death state the bar
  // would stay empty.
  JumpBar() : rt_(options()) {
    resetGameStatics();
    GameState::Change(gameStates::Play);
    engine::SceneDesc scene;
    engine::ObjectDesc canvas = element("Canvas", platform::UiKind::Panel, {}, {1920, 1080});
    canvas.children.push_back(element("JumpPowerBar", platform::UiKind::TextureImage, {}, {0, 100}));
    scene.objects.push_back(canvas);
    rt_.runtime().loadScene(scene);
    rt_.input().resize(1, 1920, 1080);
    bar_ = platform::scene::find("Canvas/JumpPowerBar");
    controller_ = bar_.addBehaviour<game::JumpPowerBarController>();
  }
  static HeadlessRuntime::Options options() {
    HeadlessRuntime::Options o;
    o.width = 1920;
    o.height = 1080;
    return o;
  }
  // One frame with the given live charge.
  void frame(float charge) {
    // Set before the frame runs, so that the bar's update in this same frame sees the new charge.
    Helper::setJumpPower(charge);
    rt_.run(1);
  }
  Vec3 position() const { return bar_.position(); }
  platform::Vec2 size() const { return bar_.ui().size(); }

  HeadlessRuntime rt_;
  platform::Object bar_;
  game::JumpPowerBarController* controller_ = nullptr;
};

TEST_F(JumpBar, RestsAtAQuarterAcrossATenthFromTheTop) {
  frame(0);
  // 1920 / 4 = 480 across, and 1080 - 108 = 972 up, as y counts from the bottom of the screen.
  EXPECT_EQ(position(), (Vec3{480, 972, 0}));
  EXPECT_FLOAT_EQ(size().x, 0);
  EXPECT_FLOAT_EQ(size().y, 100);
  EXPECT_FLOAT_EQ(controller_->jumpPowerBarOrgPosition.x, 480);
  EXPECT_FLOAT_EQ(controller_->jumpPowerBarOrgPosition.y, 972);
}

TEST_F(JumpBar, StartSizeIsATenthOfTheScreenHigh) {
  // The start-up sets (0, 108); the first update of a resting bar then sets the height 100.
  frame(0);
  // Called by hand after the frame, so that the start size can be read before another update
  // replaces it.
  controller_->start();
  EXPECT_FLOAT_EQ(size().x, 0);
  EXPECT_FLOAT_EQ(size().y, 108);
}

TEST_F(JumpBar, GrowsToTheRightFromItsLeftEnd) {
  frame(0);
  // A full charge of 20 is 960 wide, so 5 gives 5 x 960 / 20 = 240. The position is the bar's
  // centre: 480 + 240 / 2 = 600 keeps the left end at 480.
  frame(5);
  EXPECT_FLOAT_EQ(size().x, 240);
  EXPECT_FLOAT_EQ(size().y, 100);
  EXPECT_EQ(position(), (Vec3{600, 972, 0}));
  // Below 10 it stands still.
  frame(9.99f);
  const Vec3 steady = position();
  // The same charge again: a tremble would show as a difference between two frames of equal width.
  frame(9.99f);
  EXPECT_EQ(position(), steady);
  EXPECT_FLOAT_EQ(steady.x, 480 + 0.5f * 9.99f * 960 / 20);
}

struct TrembleCase {
  float charge;
  float width;
  float xJitter;  // largest x offset about the rest column
  float walk;     // largest y and z offset from the rest place
  friend void PrintTo(const TrembleCase& c, std::ostream* os) {
    *os << "charge " << c.charge << " width " << c.width;
  }
};

class JumpBarTremble : public JumpBar, public ::testing::WithParamInterface<TrembleCase> {};

// However long the charge is held, the bar trembles about its rest place and never wanders off.
TEST_P(JumpBarTremble, JittersAboutItsRestPlace) {
  const TrembleCase& c = GetParam();
  frame(0);
  float largestX = 0, largestWalk = 0;
  bool moved = false;
  for (int i = 0; i < 200; ++i) {
    // The charge is set anew in each of the 200 frames, and offsets are measured from the fixed
    // rest place. Jitter added to the previous position would build up and exceed the limits
    // below.
    frame(c.charge);
    EXPECT_FLOAT_EQ(size().x, c.width);
    const Vec3 p = position();
    largestX = std::fmax(largestX, std::fabs(p.x - (480 + c.width / 2)));
    largestWalk = std::fmax(largestWalk, std::fmax(std::fabs(p.y - 972), std::fabs(p.z)));
    moved = moved || p.y != 972;
  }
  EXPECT_LE(largestX, c.xJitter + 1e-3);
  // The lower bound keeps the test from passing on a bar that hardly moves. At charge 10 the
  // largest x offset must lie between 8 and 10.
  EXPECT_GT(largestX, c.xJitter * 0.8f);
  EXPECT_LE(largestWalk, c.walk + 1e-3);
  EXPECT_GT(largestWalk, c.walk * 0.8f);
  EXPECT_TRUE(moved);
  // Dead: back to rest at once.
  GameState::Change(gameStates::InitDeath);
  // The charge is still live in this frame, so the change of state alone must empty the bar and
  // put it back.
  frame(c.charge);
  EXPECT_EQ(position(), (Vec3{480, 972, 0}));
  EXPECT_FLOAT_EQ(size().x, 0);
  EXPECT_FLOAT_EQ(size().y, 100);
}

// The x jitter equals the charge and the y and z offsets reach a quarter of it: 10 gives 10 and
// 2.5. Beyond 20 nothing grows, so 27 expects the same width and offsets as 20.
INSTANTIATE_TEST_SUITE_P(Charges, JumpBarTremble,
                         ::testing::Values(TrembleCase{10, 480, 10, 2.5f},
                                           TrembleCase{20, 960, 20, 5},
                                           TrembleCase{27, 960, 20, 5}),
                         CaseNames());

struct ScaleCase {
  int width, height;
  platform::Vec2 reference;
  // 0 follows the ratio of the widths, 1 that of the heights, and values between blend the two.
  float match;
  float scale;
  friend void PrintTo(const ScaleCase& c, std::ostream* os) {
    *os << c.width << "x" << c.height << " for " << c.reference.x << "x" << c.reference.y
        << " matching " << c.match;
  }
};

class InterfaceScale : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(InterfaceScale, BlendsWidthAndHeightMatching) {
  const ScaleCase& c = GetParam();
  EXPECT_NEAR(game::JumpPowerBarController::GetScale(c.width, c.height, c.reference, c.match),
              c.scale, 1e-5);
}

// On the upright screen the ratios are 1080 / 1920 = 0.5625 and 1920 / 1080 = 1.7777778. Their
// product is 1, so the halfway blend is their geometric mean, 1.0; a plain average would give
// about 1.17.
INSTANTIATE_TEST_SUITE_P(Screens, InterfaceScale,
                         ::testing::Values(ScaleCase{1920, 1080, {1280, 720}, 0, 1.5f},
                                           ScaleCase{1920, 1080, {1280, 720}, 1, 1.5f},
                                           ScaleCase{1080, 1920, {1920, 1080}, 0, 0.5625f},
                                           ScaleCase{1080, 1920, {1920, 1080}, 1, 1.7777778f},
                                           ScaleCase{1080, 1920, {1920, 1080}, 0.5f, 1.0f}),
                         CaseNames());

}  // namespace
}  // namespace velmora::tests
