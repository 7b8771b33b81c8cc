// The pressable button that shows only while the character is in the air.
#include <gtest/gtest.h>

#include "engine/assets/object_desc.hpp"
#include "game/controller/game_controller.hpp"
#include "game/player/button_controller.hpp"
#include "game/state/helper.hpp"
#include "player_scene.hpp"
#include "support/game_statics.hpp"
#include "support/headless_runtime.hpp"

namespace velmora::tests {
namespace {

using game::Helper;

class PressableButton : public ::testing::Test {
 protected:
  PressableButton() : rt_(options()) {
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
  static HeadlessRuntime::Options options() {
    HeadlessRuntime::Options o;
    o.width = 1920;
    o.height = 1080;
    return o;
  }
  float y() const { return button_.position().y; }

  HeadlessRuntime rt_;
  platform::Object button_;
  game::ButtonController* controller_ = nullptr;
};

TEST_F(PressableButton, StartsWithAMoveDownThatGlidesInTheFirstSecond) {
  rt_.run(1);
  EXPECT_FLOAT_EQ(controller_->hiddenPositionY, -540);
  EXPECT_EQ(button_.tag(), "ButtonDown");
  EXPECT_FLOAT_EQ(y(), 100);
  // The move parameter grows by the game time: early frames move a little, later ones a lot.
  rt_.run(4);
  EXPECT_LT(y(), 100);
  EXPECT_GT(y(), -540);
  rt_.run(20);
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
  rt_.run(1);
  EXPECT_FLOAT_EQ(y(), 150);
  EXPECT_FLOAT_EQ(button_.position().x, 160);
  EXPECT_EQ(button_.tag(), "Untagged");
  EXPECT_FALSE(controller_->isGrounded);
  Helper::setGrounded(true);
  rt_.run(2);
  EXPECT_FLOAT_EQ(y(), -540);
  EXPECT_EQ(button_.tag(), "Untagged");
}

TEST_F(PressableButton, ALandingDuringTheUpMoveLeavesItRaisedUntilTheNextTakeOff) {
  rt_.run(120);
  Helper::setGrounded(false);
  rt_.run(1);
  Helper::setGrounded(true);
  rt_.run(1);
  EXPECT_FLOAT_EQ(y(), 150);
  EXPECT_EQ(button_.tag(), "Untagged");
  EXPECT_TRUE(controller_->isGrounded);
  rt_.run(10);
  EXPECT_FLOAT_EQ(y(), 150);
  Helper::setGrounded(false);
  rt_.run(2);
  Helper::setGrounded(true);
  rt_.run(2);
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
  rt_.run(2);
  EXPECT_FLOAT_EQ(y(), 150);
  EXPECT_EQ(button_.tag(), "Untagged");
  // In the air it stays up unless hidden.
  Helper::setGrounded(false);
  rt_.run(3);
  ASSERT_FLOAT_EQ(y(), 150);
  gc->hideButton(button_);
  rt_.run(2);
  EXPECT_FLOAT_EQ(y(), -540);
  EXPECT_EQ(button_.tag(), "Untagged");
}

}  // namespace
}  // namespace velmora::tests
