#include "game/ui/navigation.hpp"

#include "game/controller/game_controller.hpp"
#include "game/state/game_state.hpp"
#include "game/state/stored_keys.hpp"
#include "platform/input.hpp"
#include "platform/scene.hpp"
#include "platform/settings.hpp"

namespace velmora::game {

namespace {

void show(platform::Object element, bool shown) {
  if (element && element.isActive() != shown) element.setActive(shown);
}

void label(platform::Object textElement, const char* text) {
  if (textElement && textElement.ui().text() != text) textElement.ui().setText(text);
}

}  // namespace

void Navigation::start() {
  controller_ = object().behaviour<GameController>();
  if (!controller_) {
    if (platform::Object holder = platform::scene::find("GameController"))
      controller_ = holder.behaviour<GameController>();
  }
  lastRetryTimes_ = platform::settings::getInt(keys::kRetryTimes);
  lastTryCount_ = platform::settings::getInt(keys::kTryCount);
}

void Navigation::wireOnce() {
  if (wired_ || !controller_) return;
  GameController* gc = controller_;
  // The controller binds its elements in its own start-up; wire once they are there.
  if (!gc->highscoreBar || !gc->blackBG || !gc->nameInput) return;
  wired_ = true;
  gc->highscoreBar.ui().onClick([gc] {
    if (GameState::state != gameStates::Menu) return;
    gc->blackBG.setActive(true);
    gc->nameInput.setActive(true);
  });
  gc->blackBG.ui().onClick([gc] {
    gc->blackBG.setActive(false);
    gc->nameInput.setActive(false);
  });
}

void Navigation::afterUpdate() {
  if (!controller_) return;
  wireOnce();
  GameController& gc = *controller_;
  const gameStates state = GameState::state;

  // Which runs may be retried. Every run start or retry counts a try; a retry also moves the
  // retry counter (in the same frame or the one before the try is counted). Only a fresh run
  // that ends offers the retry button.
  const std::int32_t retryTimes = platform::settings::getInt(keys::kRetryTimes);
  const std::int32_t tries = platform::settings::getInt(keys::kTryCount);
  if (retryTimes != lastRetryTimes_) retryPending_ = true;
  if (tries != lastTryCount_) {
    runIsRetry_ = retryPending_;
    retryPending_ = false;
  }
  const bool inRun = GameState::isStart();
  if (inRun) {
    offerRetry_ = false;
  } else if (wasInRun_ && GameState::isDead()) {
    offerRetry_ = !runIsRetry_;
  } else if (!GameState::isDead()) {
    offerRetry_ = false;
  }
  lastRetryTimes_ = retryTimes;
  lastTryCount_ = tries;
  wasInRun_ = inRun;

  const bool onMenu = state == gameStates::Menu;
  // The name panel belongs to the menu: leaving the menu (a run started with the start button
  // under the dimmed background) closes it.
  const bool panelOpen = gc.nameInput.isActive();
  if (panelOpen && !onMenu && wasOnMenu_) {
    gc.nameInput.setActive(false);
    gc.blackBG.setActive(false);
  }
  wasOnMenu_ = onMenu;
  const bool menuReady = onMenu && gc.btnRestart.isActive() && !gc.nameInput.isActive();

  // Back button: "Players" on the title and game-over menu, "Levels" in the character menu.
  if (menuReady) {
    label(gc.btnBackText, "Players");
    show(gc.btnBack, true);
  } else if (state == gameStates::MenuCharacter) {
    label(gc.btnBackText, "Levels");
    show(gc.btnBack, true);
  } else if (onMenu || state == gameStates::MenuWorld) {
    show(gc.btnBack, false);  // also while the name panel is open over the menu
  }

  // Retry button in the middle slot of the bottom row; the name panel's confirm button takes that
  // slot while the panel is open, so the retry waits until it is closed.
  if (menuReady && offerRetry_) {
    const platform::Vec3 restart = gc.btnRestart.position();
    gc.btnRetry.setPosition({static_cast<float>(platform::input::screenWidth() / 2), restart.y, 0});
    show(gc.btnRetry, true);
  } else if (onMenu && gc.btnRetry.isActive()) {
    show(gc.btnRetry, false);
  }

  // Privacy button in the world menu only.
  show(gc.btnPrivacy, state == gameStates::MenuWorld);

  // The next button leads from a chosen world to the character menu and means nothing on any
  // other screen; there it would cover the start button. The world menu itself shows it once a
  // world is chosen.
  if (state != gameStates::MenuWorld && state != gameStates::InitMenuWorld) {
    show(gc.btnNext, false);
  }
}

}  // namespace velmora::game
