#pragma once
// Shows an interface element only while the character is in the air: on landing it moves below the
// bottom of the screen, on take-off it comes back a little above its designed place. Its object's
// tag is its move state ("ButtonDown", "ButtonUp", "Untagged" when idle).

#include <string>

#include "platform/behaviour.hpp"
#include "platform/math.hpp"

namespace velmora::game {

// Attached in the scene to the rotate buttons.
class ButtonController : public platform::BehaviourOf<ButtonController> {
 public:
  // Remembers the designed place and starts with a move down.
  void start() override;
  // Follows the shared grounded flag and runs the current move.
  void update() override;

  // How long one move (down out of sight, or up into place) takes, in seconds.
  static constexpr float kMoveSeconds = 0.2f;

  // Start point of the current move.
  platform::Vec3 positionA;
  // End point of the current move.
  platform::Vec3 positionB;
  // The element's position at start.
  platform::Vec3 originalPosition;
  // A move is in progress.
  bool actionStart = false;
  // Cleared at the end of every move.
  bool upGapReach = false;
  // The hidden height: minus half the screen height.
  float hiddenPositionY = 0;
  // How far above its designed place the element shows.
  float upGap = 50;
  // Move parameter.
  float t = 0;
  // The element's own copy of the shared grounded flag.
  bool isGrounded = false;
  // Set whenever the grounded flag changes; nothing reads it.
  bool stateChange = false;
  // Declared; nothing uses it.
  std::string currentTag;
};

}  // namespace velmora::game
