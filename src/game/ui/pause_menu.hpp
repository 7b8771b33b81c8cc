#pragma once
// Pausing a run and the options: the pause button (top right, under the best-score bar, clear of
// the score), or the key routing (P, Escape, the phone's back key), or the window going to the
// background during a run opens the pause overlay. While it is open the game's time stands still
// until the player resumes. The overlay holds Resume, Music on/off, Effects on/off, Reduce
// motion and Quit to title; each option is stored and applies at once.

#include "platform/behaviour.hpp"
#include "platform/object.hpp"

namespace velmora::game {

class GameController;

// The pause behaviour ("PauseMenu"), attached beside the GameController.
class PauseMenu : public platform::BehaviourOf<PauseMenu> {
 public:
  // Finds the elements, wires the buttons and applies the stored options.
  void start() override;
  // Pauses a run whose window came back from the background; keeps the overlay in step.
  void afterUpdate() override;

  // Pauses the run that is live (nothing otherwise).
  void pause();
  // Closes the overlay and lets time run again.
  void resume();
  // Ends the run without a death and returns to the title menu.
  void quitToTitle();
  // Whether the overlay is open.
  bool isPaused() const { return paused_; }

 private:
  void refreshLabels();
  void layout();

  GameController* controller_ = nullptr;
  platform::Object overlay_, panel_, button_;
  platform::Object resume_, music_, effects_, motion_, quit_;
  bool paused_ = false;
  int width_ = 0, height_ = 0;
};

}  // namespace velmora::game
