#include "game/register.hpp"

#include "game/track/terrain_controller.hpp"
#include "platform/behaviour.hpp"

namespace velmora::game {

void registerBehaviours() {
  // Each team adds the behaviours of its own folder here, one line each.
  platform::registerBehaviour<TerrainController>("TerrainController");
}

}  // namespace velmora::game
