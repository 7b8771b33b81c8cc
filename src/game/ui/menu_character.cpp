// Filled by the sound/menu/online work.
#include "game/controller/game_controller.hpp"

namespace velmora::game {

void GameController::initMenuCharacter() {}
void GameController::MenuCharacterSwiper(int) {}
void GameController::MenuCharacterUpdate() {}
void GameController::buyCoin() {}
void GameController::nextButton() {}
void GameController::backButton() {}
void GameController::deleteProcess() {}
void GameController::privacyUrl() {}
void GameController::showButton(Object) {}
void GameController::hideButton(Object) {}
std::string GameController::characterNameByIndex(int) { return {}; }

}  // namespace velmora::game
