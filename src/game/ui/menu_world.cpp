// Filled by the sound/menu/online work.
#include "game/controller/game_controller.hpp"

namespace velmora::game {

void GameController::selectWorld(int) {}
void GameController::initMenuWorld() {}
void GameController::MenuWorldUpdate() {}

}  // namespace velmora::game
