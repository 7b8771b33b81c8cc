/*
 * Binds sixteen behaviour classes to text names, one platform call per class, so that templates
 * and the scene can refer to a class by its string. No call uses the result of another, and
 * nothing is kept here between them.
 */
#include "game/register.hpp"

#include "game/autoplay/autoplay.hpp"
#include "game/controller/game_controller.hpp"
#include "game/player/button_controller.hpp"
#include "game/player/jump_power_bar_controller.hpp"
#include "game/player/player_controller.hpp"
#include "game/presentation/audio_script.hpp"
#include "game/presentation/camera_controller.hpp"
#include "game/track/coin_controller.hpp"
#include "game/track/obstacle_controller.hpp"
#include "game/track/terrain_controller.hpp"
#include "game/ui/jump_bar_look.hpp"
#include "game/ui/key_routing.hpp"
#include "game/ui/leaderboard.hpp"
#include "game/ui/navigation.hpp"
#include "game/ui/pause_menu.hpp"
#include "game/ui/screen_layout.hpp"
#include "platform/behaviour.hpp"

namespace velmora::game {

// The template argument is checked by the compiler but the string is not: renaming a class stops
// the build here, while a misspelt name still compiles. Change both together, along with whatever
// refers to the old name.
void registerBehaviours() {
  // Each folder's behaviours, one line each.
  platform::registerBehaviour<GameController>("GameController");
  platform::registerBehaviour<ObstacleController>("ObstacleController");
  platform::registerBehaviour<CoinController>("CoinController");
  platform::registerBehaviour<TerrainController>("TerrainController");
  platform::registerBehaviour<PlayerController>("PlayerController");
  platform::registerBehaviour<JumpPowerBarController>("JumpPowerBarController");
  platform::registerBehaviour<ButtonController>("ButtonController");
  platform::registerBehaviour<CameraController>("CameraController");
  // Registration only makes the name available; this behaviour runs once something attaches it to
  // an object.
  platform::registerBehaviour<AudioScript>("AudioScript");
  platform::registerBehaviour<Autoplay>("Autoplay");
  platform::registerBehaviour<Navigation>("Navigation");
  platform::registerBehaviour<ScreenLayout>("ScreenLayout");
  platform::registerBehaviour<Leaderboard>("Leaderboard");
  platform::registerBehaviour<PauseMenu>("PauseMenu");
  platform::registerBehaviour<KeyRouting>("KeyRouting");
  platform::registerBehaviour<JumpBarLook>("JumpBarLook");
}

}  // namespace velmora::game
