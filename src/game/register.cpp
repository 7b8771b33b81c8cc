#include "game/register.hpp"

#include "game/controller/game_controller.hpp"
#include "game/track/coin_controller.hpp"
#include "game/track/obstacle_controller.hpp"
#include "game/track/terrain_controller.hpp"
#include "platform/behaviour.hpp"

namespace velmora::game {

void registerBehaviours() {
  // Each folder's behaviours, one line each.
  platform::registerBehaviour<GameController>("GameController");
  platform::registerBehaviour<ObstacleController>("ObstacleController");
  platform::registerBehaviour<CoinController>("CoinController");
  platform::registerBehaviour<TerrainController>("TerrainController");
}

}  // namespace velmora::game
