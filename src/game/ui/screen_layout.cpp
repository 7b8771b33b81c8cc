#include "game/ui/screen_layout.hpp"

#include <string>
#include <vector>

#include "game/controller/game_controller.hpp"
#include "game/player/button_controller.hpp"
#include "game/player/jump_power_bar_controller.hpp"
#include "game/state/helper.hpp"
#include "platform/input.hpp"
#include "platform/scene.hpp"

namespace velmora::game {

namespace {

auto f(int v) { return static_cast<float>(v); }

void show(platform::Object element, bool shown) {
  if (element && element.isActive() != shown) element.setActive(shown);
}

// Half the drawn height of the score's digits at a font size (digits fill about 0.8 of it).
float digitsHalfHeight(float fontSize, float fit) { return 0.5f * fontSize * 0.8f * fit; }

GameController* findController(platform::Object self) {
  if (auto* gc = self.behaviour<GameController>()) return gc;
  platform::Object holder = platform::scene::find("GameController");
  return holder ? holder.behaviour<GameController>() : nullptr;
}

}  // namespace

void ScreenLayout::start() {
  controller_ = findController(object());
  width_ = platform::input::screenWidth();
  height_ = platform::input::screenHeight();
}

void ScreenLayout::relayout() {
  GameController& gc = *controller_;
  const int W = platform::input::screenWidth();
  const int H = platform::input::screenHeight();
  gc.layoutGUI();
  // What the screen the player is on placed for itself, placed again for the new size.
  switch (GameState::state) {
    case gameStates::Menu:
      gc.layoutMenuRow();
      break;
    case gameStates::MenuCharacter:
      gc.btnRestart.setPosition({f(W - W / 3), f(H / 10), 0});
      gc.btnRestart.ui().setSize({gc.button2Width, gc.buttonHeight});
      gc.btnBack.setPosition({f(W / 3), f(H / 10), 0});
      gc.btnBack.ui().setSize({gc.button2Width, gc.buttonHeight});
      break;
    case gameStates::MenuWorld:
      gc.btnBack.setPosition({f(W / 3), f(H / 10), 0});
      gc.btnBack.ui().setSize({gc.button2Width, gc.buttonHeight});
      break;
    default:
      break;
  }
  if (GameState::isDead() && gc.scoreObj.isActive())
    gc.scoreObj.setPosition({f(W / 2), f(H / 2), gc.scoreObj.position().z});
  // The jump bar and the rotate arrows take their rest places from the screen at their start.
  if (platform::Object bar = platform::scene::find("Canvas/JumpPowerBar")) {
    if (auto* controller = bar.behaviour<JumpPowerBarController>()) controller->start();
  }
  for (platform::Object arrow : {gc.btnLeft, gc.btnRight}) {
    auto* mover = arrow.behaviour<ButtonController>();
    if (!mover) continue;
    mover->originalPosition = arrow.position();
    mover->hiddenPositionY = f(H / -2);
    mover->actionStart = false;
    mover->isGrounded = !Helper::isGrounded;  // its next step starts a fresh move
  }
  ++relayouts_;
}

void ScreenLayout::placeMessage() {
  GameController& gc = *controller_;
  const int W = platform::input::screenWidth();
  const int H = platform::input::screenHeight();
  const float k = GameController::interfaceFit();
  const gameStates state = GameState::state;
  platform::Vec3 at{f(W / 2), f(H / 2) + 60 * k, 0};  // the scene's place: a little above centre
  if (gc.nameInput.isActive()) {
    // Above the name panel, over the dimmed screen.
    at.y = f(H / 2) + 0.5f * gc.nameInput.ui().size().y * k + 50;
  } else if (gc.scoreObj.isActive() && state != gameStates::Play && state != gameStates::InitPlay) {
    // Above the death score.
    const platform::Vec3 score = gc.scoreObj.position();
    at = {score.x, score.y + digitsHalfHeight(220, k) + 55, 0};
  } else if (state == gameStates::MenuCharacter || state == gameStates::MenuWorld) {
    // Between the bottom row and the carousel, clear of the title with the name or price.
    at.y = f(H / 10) + 0.5f * gc.buttonHeight + 50;
  }
  if (!(gc.centerTextContainer.position() == at)) gc.centerTextContainer.setPosition(at);
}

void ScreenLayout::afterUpdate() {
  if (!controller_ || !controller_->scoreObj) return;
  GameController& gc = *controller_;
  const int W = platform::input::screenWidth();
  const int H = platform::input::screenHeight();
  if (W != width_ || H != height_) {
    width_ = W;
    height_ = H;
    relayout();
  }
  const gameStates state = GameState::state;

  show(gc.btnLeft, GameState::isStart());
  show(gc.btnRight, GameState::isStart());

  if (state != lastState_ &&
      (state == gameStates::MenuCharacter || state == gameStates::MenuWorld)) {
    static std::vector<platform::Object> all;
    platform::scene::findAll(all);
    for (platform::Object o : all)
      if (o.name().find("Blood") != std::string::npos) platform::scene::destroy(o);
  }
  lastState_ = state;

  gc.highscoreBar.ui().setHitTestable(state == gameStates::Menu);
  placeMessage();
}

}  // namespace velmora::game
