#pragma once
// The behaviour on every obstacle clone: moves it with the track, scores it once the player has
// passed it on the ground, and removes it once it is well behind the player or has fallen.

#include "platform/behaviour.hpp"
#include "platform/object.hpp"

namespace velmora::game {

// Moves, scores and removes one obstacle.
class ObstacleController : public platform::BehaviourOf<ObstacleController> {
 public:
  // The running character, found by its tag.
  platform::Object Player;

  // Every frame while the obstacle is active.
  void update() override;
  // Tags an obstacle "ObstacleReady" and destroys it at the end of the frame.
  void unActivate(platform::Object obstacle);
};

}  // namespace velmora::game
