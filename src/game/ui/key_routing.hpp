#pragma once
// What Escape, the phone's back key and P do, screen by screen:
// - during a run: Escape, Back and P pause it; on the pause overlay they resume (P too);
// - an open question: Escape answers no, except on the quit question, where a second Escape
//   quits; the name panel and the top list: Escape closes them;
// - the title and game-over menu: Escape asks whether to quit ("Quit" or "Stay");
// - the character menu goes back to the title menu, the world menu back to the character menu.

#include "platform/behaviour.hpp"

namespace velmora::game {

class GameController;
class Leaderboard;
class Navigation;
class PauseMenu;

// The key routing behaviour ("KeyRouting"), attached beside the GameController.
class KeyRouting : public platform::BehaviourOf<KeyRouting> {
 public:
  // The question asked by Escape on the title menu.
  static constexpr const char* kQuitQuestion = "Quit Velmora?";

  // Finds the controller and the interface behaviours beside it.
  void start() override;
  // Routes this frame's Escape, Back and P.
  void afterUpdate() override;

 private:
  void back();
  void characterMenuToTitle();

  GameController* controller_ = nullptr;
  Navigation* navigation_ = nullptr;
  PauseMenu* pause_ = nullptr;
  Leaderboard* leaderboard_ = nullptr;
};

}  // namespace velmora::game
