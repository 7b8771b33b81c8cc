#pragma once
// How the player reaches every screen by touch: the scene's navigation controls. The game's own
// interface work never shows the back, retry or privacy buttons nor the name panel; this
// behaviour does, after the controller's frame work:
// - the back button on the title and game-over menu (label "Players", once the start button is
//   up) and in the character menu (label "Levels");
// - the retry button after a death, in the middle slot of the bottom row, once per fresh run (a
//   retried run that ends offers no second retry; it steps aside while the name panel, whose
//   confirm button has that slot, is open);
// - the privacy button in the world menu;
// - the name panel when the best-score bar is tapped on the menu (with the keyboard on its text
//   field), closed again by its Cancel button, a tap on the dimmed background around it or when
//   the menu is left; the back and retry buttons step aside while it is open; under the bar a
//   hint says it can be tapped ("Set your name") or shows the registered name;
// - the back button in the world menu too (label "Back", to the character menu);
// - the world tiles' names under their pictures, the current world framed;
// - a question before the delete button resets the character choice.
// The privacy button shows only when there is a privacy address. The menu and friend buttons
// stay hidden.

#include <cstdint>

#include "game/ui/confirm_dialog.hpp"
#include "platform/behaviour.hpp"
#include "platform/object.hpp"

namespace velmora::game {

class GameController;

// The navigation behaviour ("Navigation"), attached beside the GameController.
class Navigation : public platform::BehaviourOf<Navigation> {
 public:
  // Finds the controller on the same object (or the "GameController" object).
  void start() override;
  // Shows and hides the navigation controls for the state the frame left the game in.
  void afterUpdate() override;

  // Whether the ended run offers a retry (engine tests read it).
  bool retryOffered() const { return offerRetry_; }
  // The yes/no question of the interface (also asked by the key routing).
  ConfirmDialog& dialog() { return dialog_; }
  // Opens the name panel with the keyboard on its field.
  void openNamePanel();
  // Closes the name panel.
  void closeNamePanel();

 private:
  void wireOnce();
  void labelWorldTiles();

  GameController* controller_ = nullptr;
  bool wired_ = false;
  bool wasInRun_ = false;
  bool runIsRetry_ = false;
  bool retryPending_ = false;
  bool offerRetry_ = false;
  bool wasOnMenu_ = false;
  std::int32_t lastRetryTimes_ = 0;
  std::int32_t lastTryCount_ = 0;
  ConfirmDialog dialog_;
  platform::Object hint_;
  int dialogWidth_ = 0, dialogHeight_ = 0;
};

}  // namespace velmora::game
