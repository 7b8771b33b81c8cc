#pragma once
// The behaviour on every obstacle clone: moves it with the track, scores it once the player has
// passed it on the ground, and returns it to the pool once it is well behind the player or has
// fallen.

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
  // Tags an obstacle "ObstacleReady" and parks it in the pool (inactive, at rest, out of sight);
  // one a retry made harmless is destroyed at the end of the frame instead.
  void unActivate(platform::Object obstacle);
};

}  // namespace velmora::game
