// The pressable button that shows only while the character is in the air.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/assets/object_desc.hpp"
#include "game/controller/game_controller.hpp"
#include "game/player/button_controller.hpp"
#include "game/state/helper.hpp"
#include "platform/clock.hpp"
#include "player_scene.hpp"
#include "support/game_statics.hpp"
#include "support/headless_runtime.hpp"

namespace velmora::tests {
namespace {

using game::Helper;

class PressableButton : public ::testing::Test {
 protected:
  explicit PressableButton(float frameTime = 1.0f / 60) : rt_(options(frameTime)) {
    resetGameStatics();
    engine::SceneDesc scene;
    scene.tags = {"Untagged", "ButtonDown", "ButtonUp"};
    engine::ObjectDesc canvas = element("Canvas", platform::UiKind::Panel, {}, {1920, 1080});
    // Designed at (160, 100) on the screen.
    canvas.children.push_back(
        element("BtnLeft", platform::UiKind::Image, {-800, -440, 0}, {120, 120}, true));
    scene.objects.push_back(canvas);
    rt_.runtime().loadScene(scene);
    rt_.input().resize(1, 1920, 1080);
    button_ = platform::scene::find("Canvas/BtnLeft");
    controller_ = button_.addBehaviour<game::ButtonController>();
  }
  static HeadlessRuntime::Options options(float frameTime) {
    HeadlessRuntime::Options o;
    o.width = 1920;
    o.height = 1080;
    o.frameTime = frameTime;
    return o;
  }
  float y() const { return button_.position().y; }
  // Runs frames until the current move has ended (at most a second).
  void runUntilIdle() {
    for (int i = 0; i < 60 && button_.tag() != "Untagged"; ++i) rt_.run(1);
  }

  HeadlessRuntime rt_;
  platform::Object button_;
  game::ButtonController* controller_ = nullptr;
};

// At 60 frames per second a move of 0.2 s ends in the 13th frame after it starts.
constexpr int kMoveFrames = 13;

TEST_F(PressableButton, StartsWithAMoveDownThatGlides) {
  rt_.run(1);
  EXPECT_FLOAT_EQ(controller_->hiddenPositionY, -540);
  EXPECT_EQ(button_.tag(), "ButtonDown");
  EXPECT_FLOAT_EQ(y(), 100);
  rt_.run(4);
  EXPECT_LT(y(), 100);
  EXPECT_GT(y(), -540);
  rt_.run(kMoveFrames);
  EXPECT_FLOAT_EQ(y(), -540);
  EXPECT_EQ(button_.tag(), "Untagged");
  EXPECT_TRUE(controller_->isGrounded);
}

TEST_F(PressableButton, ShowsFiftyAboveItsPlaceWhileAirborneAndHidesOnLanding) {
  rt_.run(120);
  Helper::setGrounded(false);
  rt_.run(1);
  EXPECT_EQ(button_.tag(), "ButtonUp");
  EXPECT_FLOAT_EQ(y(), -540);
  rt_.run(kMoveFrames);
  EXPECT_FLOAT_EQ(y(), 150);
  EXPECT_FLOAT_EQ(button_.position().x, 160);
  EXPECT_EQ(button_.tag(), "Untagged");
  EXPECT_FALSE(controller_->isGrounded);
  Helper::setGrounded(true);
  rt_.run(kMoveFrames + 1);
  EXPECT_FLOAT_EQ(y(), -540);
  EXPECT_EQ(button_.tag(), "Untagged");
}

TEST_F(PressableButton, ALandingDuringTheUpMoveLeavesItRaisedUntilTheNextTakeOff) {
  rt_.run(120);
  Helper::setGrounded(false);
  rt_.run(1);
  Helper::setGrounded(true);
  rt_.run(kMoveFrames);
  EXPECT_FLOAT_EQ(y(), 150);
  EXPECT_EQ(button_.tag(), "Untagged");
  EXPECT_TRUE(controller_->isGrounded);
  rt_.run(10);
  EXPECT_FLOAT_EQ(y(), 150);
  Helper::setGrounded(false);
  rt_.run(2);
  Helper::setGrounded(true);
  rt_.run(kMoveFrames + 1);
  EXPECT_FLOAT_EQ(y(), -540);
}

TEST_F(PressableButton, TheControllersShowAndHideRaiseAndLowerIt) {
  platform::Object holder = platform::scene::create("GameController");
  holder.setActive(false);  // its start-up (the whole game) is not what is tested here
  game::GameController* gc = holder.addBehaviour<game::GameController>();
  rt_.run(120);
  ASSERT_FLOAT_EQ(y(), -540);
  // On the ground the button stays down unless shown.
  gc->showButton(button_);
  runUntilIdle();
  EXPECT_FLOAT_EQ(y(), 150);
  EXPECT_EQ(button_.tag(), "Untagged");
  // In the air it stays up unless hidden.
  Helper::setGrounded(false);
  rt_.run(3);
  ASSERT_FLOAT_EQ(y(), 150);
  gc->hideButton(button_);
  rt_.run(1);
  runUntilIdle();
  EXPECT_FLOAT_EQ(y(), -540);
  EXPECT_EQ(button_.tag(), "Untagged");
}


struct MoveRateCase {
  const char* name;
  float frameTime;
  float launchSeconds;  // game time before the take-off
};

class PressableButtonRate : public PressableButton,
                            public ::testing::WithParamInterface<MoveRateCase> {
 protected:
  PressableButtonRate() : PressableButton(GetParam().frameTime) {}
};

// A move takes the same 0.2 s whether it starts early or late and whatever the frame rate.
TEST_P(PressableButtonRate, AMoveTakesAFifthOfASecond) {
  const MoveRateCase& c = GetParam();
  rt_.run(static_cast<int>(std::lround(c.launchSeconds / c.frameTime)));
  ASSERT_EQ(button_.tag(), "Untagged");
  Helper::setGrounded(false);
  rt_.run(1);
  const float began = platform::gameTime();
  while (button_.tag() != "Untagged" && platform::gameTime() < began + 2) rt_.run(1);
  EXPECT_NEAR(platform::gameTime() - began, 0.2f, c.frameTime + 1e-4f);
  EXPECT_FLOAT_EQ(y(), 150);
}

INSTANTIATE_TEST_SUITE_P(Rates, PressableButtonRate,
                         ::testing::Values(MoveRateCase{"At60HzEarly", 1.0f / 60, 0.5f},
                                           MoveRateCase{"At60HzLate", 1.0f / 60, 30},
                                           MoveRateCase{"At120HzLate", 1.0f / 120, 30},
                                           MoveRateCase{"At30HzLate", 1.0f / 30, 30}),
                         [](const ::testing::TestParamInfo<MoveRateCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace velmora::tests
