// The world menu: choosing a world from its picture tile, and the slide of the tile row.
#include "game/controller/game_controller.hpp"
#include "game/state/stored_keys.hpp"
#include "platform/clock.hpp"
#include "platform/log.hpp"
#include "platform/settings.hpp"

namespace velmora::game {

namespace settings = platform::settings;

void GameController::selectWorld(int worldIndex) {
  // A tile only ever passes its own list position; anything else is a wiring fault of the scene.
  if (worldIndex < 0 || worldIndex >= static_cast<int>(World.size())) {
    platform::log("No world at menu position " + std::to_string(worldIndex));
    return;
  }
  const Worlds& w = World[static_cast<std::size_t>(worldIndex)];
  worldTitleText.ui().setText(w.name);
  // The four world keys change together: a kill never leaves one world's name with another's
  // gravity.
  settings::WriteGroup world;
  settings::setInt(keys::kWorldIndex, w.index);
  settings::setString(keys::kWorldName, w.name);
  settings::setString(keys::kWorldNickname, w.nickname);
  settings::setFloat(keys::kWorldGravity, w.gravity);
  btnNext.setActive(true);
}

void GameController::initMenuWorld() { swipeValue = 0; }

void GameController::MenuWorldUpdate() {
  if (swipeValue == 0) return;
  // In the world menu a slide can only have been started by the character carousel (the arrow
  // keys act in every state). Its end points are the carousel's world-space positions, not
  // screen pixels, so following them would throw every tile into the screen's bottom-left
  // corner and leave the menu unusable. The world menu therefore stops such a slide and keeps
  // its tiles where the binding laid them.
  swipeValue = 0;
}

}  // namespace velmora::game
