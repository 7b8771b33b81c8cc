/*
 * Rebuilds the background for the stored world: old pieces go, the ground gets its material and
 * new pieces are laid. Their "Parallax" tag hands them to scrollScreen, which moves and wraps
 * them.
 */
#include <string>
#include <vector>

#include "game/controller/game_controller.hpp"
#include "game/state/stored_keys.hpp"
#include "platform/scene.hpp"
#include "platform/settings.hpp"

namespace velmora::game {

void GameController::initParallaxScroller() {
  platform::scene::findAllByTag("Parallax", found_);
  for (Object object : found_) platform::scene::destroy(object);

  const platform::Quat none = platform::Quat::identity();
  auto lay = [&](int slot, Vec3 position) {
    Object piece =
        platform::scene::clone(Swag[static_cast<std::size_t>(slot)], position, none);
    piece.setTag("Parallax");
    return piece;
  };
  auto ground = [&](const char* path) {
    groundPlane.renderer().setMaterial(platform::assets::loadMaterial(path));
  };
  // Centres the row on 0: width 10 and count 4 give -20, -10, 0 and 10, matching the half band at
  // which scrollScreen wraps.
  auto slotX = [&](int i) {
    return parallaxWidth * static_cast<float>(i) -
           0.5f * parallaxWidth * static_cast<float>(parallaxCount);
  };

  const std::string worldName = platform::settings::getString(keys::kWorldName);
  if (worldName == "Marathon") {
    ground("Materials/Grass");
    for (int i = 0; i < parallaxCount; ++i) lay(4, {slotX(i), -2, 15});
  } else if (worldName == "Candyland") {
    ground("Materials/Candy");
  } else if (worldName == "To the moon and back") {
    ground("Materials/Moon");
  } else {
    ground("Materials/Asphalt");
    for (int i = 0; i < parallaxCount; ++i) {
      const float x = slotX(i);
      lay(0, {x, -3, 10});
      // Road pieces lie 4 apart whatever the parallax width, so scrollScreen's road shift of 80
      // equals 20 pieces.
      lay(5, {static_cast<float>(4 * i - (4 * parallaxCount) / 2), -2, 8});
      if (i % 4 == 0) lay(2, {x - 1.2f, 6.6f, 10.2f});
      if (i % 20 == 0) {
        // The clone is renamed because scrollScreen looks for "PoliceCar" to drive it and flash
        // its light.
        lay(7, {x - 1.2f, -1.9f, 9}).setName("PoliceCar");
        lay(6, {x - 1.2f, 7, 6.5f});
      }
    }
  }
}

}  // namespace velmora::game
