#pragma once
// A behaviour with no work of its own, kept so that content may name it.

#include "platform/behaviour.hpp"

namespace velmora::game {

// Does nothing at start or per frame.
class TerrainController : public platform::BehaviourOf<TerrainController> {
 public:
  // Nothing to set up.
  void start() override {}
  // Nothing to do per frame.
  void update() override {}
};

}  // namespace velmora::game
