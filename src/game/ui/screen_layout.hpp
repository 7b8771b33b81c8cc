#pragma once
// Keeps the interface readable on every screen, after the controller's frame work:
// - a new screen size (a resized window) lays the interface out again for it;
// - the message text stays clear of what it would cover (the name panel, the death score, the
//   price in the character menu) and inside the screen;
// - the rotate arrows show only while a run is live;
// - blood left by the last death is cleared when a menu opens;
// - the best-score bar catches taps only on the menu, where a tap opens the name panel.

#include "platform/behaviour.hpp"
#include "game/state/game_state.hpp"

namespace velmora::game {

class GameController;

// The layout upkeep behaviour ("ScreenLayout"), attached beside the GameController.
class ScreenLayout : public platform::BehaviourOf<ScreenLayout> {
 public:
  // Finds the controller and notes the screen size the interface was laid out for.
  void start() override;
  // Relayout on a new size, then the per-frame upkeep.
  void afterUpdate() override;

  // How many times the interface was laid out again (tests read it).
  int relayouts() const { return relayouts_; }

 private:
  void relayout();
  void placeMessage();

  GameController* controller_ = nullptr;
  int width_ = 0, height_ = 0;
  gameStates lastState_ = gameStates::InitStart;
  int relayouts_ = 0;
};

}  // namespace velmora::game
