// Filled by the sound/menu/online work.
#include "game/controller/game_controller.hpp"

namespace velmora::game {

void GameController::findPlayer(std::string) {}
void GameController::saveName() {}
void GameController::sendHighscore() {}
std::string GameController::Md5Sum(std::string) { return {}; }
void GameController::addFriend() {}
platform::Task GameController::highscoreDownloadTask() { return {}; }
platform::Task GameController::playerLookupTask(std::string) { return {}; }
platform::Task GameController::scoreUploadTask() { return {}; }

}  // namespace velmora::game
