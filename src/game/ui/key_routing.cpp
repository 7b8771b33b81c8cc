#include "game/ui/key_routing.hpp"

#include "game/controller/game_controller.hpp"
#include "game/state/game_state.hpp"
#include "game/ui/leaderboard.hpp"
#include "game/ui/navigation.hpp"
#include "game/ui/pause_menu.hpp"
#include "platform/app.hpp"
#include "platform/input.hpp"
#include "platform/scene.hpp"

namespace velmora::game {

using platform::Key;
namespace input = platform::input;

void KeyRouting::start() {
  platform::Object holder = object();
  if (!holder.behaviour<GameController>()) holder = platform::scene::find("GameController");
  controller_ = holder.behaviour<GameController>();
  navigation_ = holder.behaviour<Navigation>();
  pause_ = holder.behaviour<PauseMenu>();
  leaderboard_ = holder.behaviour<Leaderboard>();
}

void KeyRouting::characterMenuToTitle() {
  GameController& gc = *controller_;
  // What the character menu showed goes; the title menu sets up the rest.
  gc.hideMenu();
  gc.tipImage.setActive(false);
  gc.worldTitleBackground.setActive(false);
  gc.worldTitleText.setActive(false);
  gc.btnBuyCoin.setActive(false);
  gc.btnDelete.setActive(false);
  // The menus play the game-over song, as after a death.
  gc.audioSourceMusic.stop();
  gc.audioCrossFade.clear();
  gc.audioSourceGameOver.setVolume(1);
  gc.audioSourceGameOver.play();
  gc.gameMenu();
}

void KeyRouting::back() {
  GameController& gc = *controller_;
  ConfirmDialog& dialog = navigation_->dialog();
  if (dialog.isOpen()) {
    if (dialog.question() == kQuitQuestion)
      dialog.answerYes();
    else
      dialog.close();
    return;
  }
  if (gc.nameInput.isActive()) {
    navigation_->closeNamePanel();
    return;
  }
  if (pause_ && pause_->isPaused()) {
    pause_->resume();
    return;
  }
  switch (GameState::state) {
    case gameStates::InitPlay:
    case gameStates::Play:
      if (pause_) pause_->pause();
      break;
    case gameStates::Menu:
      if (leaderboard_ && leaderboard_->isOpen()) {
        leaderboard_->close();
      } else {
        dialog.ask(kQuitQuestion, "Quit", "Stay", [] { platform::quitApplication(); });
      }
      break;
    case gameStates::MenuCharacter:
      characterMenuToTitle();
      break;
    case gameStates::MenuWorld:
      GameState::Change(gameStates::InitMenuCharacter);
      break;
    default:
      break;  // the moments between screens take no keys
  }
}

void KeyRouting::afterUpdate() {
  if (!controller_ || !navigation_) return;
  // A key typed into the name field is the field's: P is a letter of a name there.
  const bool typing = controller_->nameInput.isActive();
  if (input::keyPressed(Key::Escape) || input::keyPressed(Key::Back)) {
    back();
  } else if (input::keyPressed(Key::P) && !typing && pause_) {
    if (pause_->isPaused())
      pause_->resume();
    else
      pause_->pause();
  }
}

}  // namespace velmora::game
