// Filled by the sound/menu/online work.
#include "game/controller/game_controller.hpp"

namespace velmora::game {

void GameController::initSound() {}
void GameController::initAudioCrossFade(std::string) {}
void GameController::setAudioCrossFade() {}

}  // namespace velmora::game
