/*
 * Moves the track objects and the scenery each frame and makes the coins bob. Objects are found by
 * tag, and name fragments select special movement. Both methods refill the shared list found_, so
 * neither may be called while the other is looping over it.
 */
#include <cmath>
#include <string>
#include <vector>

#include "game/controller/game_controller.hpp"
#include "game/state/helper.hpp"
#include "platform/clock.hpp"
#include "platform/scene.hpp"

namespace velmora::game {

namespace {

bool contains(const std::string& name, std::string_view fragment) {
  return name.find(fragment) != std::string::npos;
}

}  // namespace

void GameController::scrollScreen() {
  const float speed = Helper::getSpeed();
  const float dt = platform::frameTime();
  const float time = platform::gameTime();
  std::vector<Object>& objects = found_;

  platform::scene::findAllByTag("Scrollable", objects);
  for (Object object : objects) object.translate({-speed * dt, 0, 0}, platform::Space::World);

  const float band = parallaxWidth * static_cast<float>(parallaxCount);
  platform::scene::findAllByTag("Parallax", objects);
  for (Object object : objects) {
    Vec3 position = object.position();
    // Adding the whole band keeps the overshoot and so the spacing: with a band of 40, -20.3
    // becomes 19.7.
    if (position.x < -0.5f * band) object.setPosition({position.x + band, position.y, position.z});
    const std::string& name = object.name();
    if (contains(name, "Road")) {
      // Read again because the wrap above may just have moved the piece.
      position = object.position();
      if (position.x < -30) object.setPosition({position.x + 80, position.y, position.z});
    }
    if (contains(name, "Helicopter")) {
      // Bobs by 2 sin(4t) units per second (a thirtieth of sin(4t) per frame at 60 Hz).
      object.translate({speed / -1.5f * dt, 2 * std::sin(4 * time) * dt, 0},
                       platform::Space::Self);
      object.findChild("Rotor").rotate({0, 200 * dt, 0}, platform::Space::Self);
    }
    if (contains(name, "PoliceCar")) {
      object.translate({-2 * speed * dt, 0, 0}, platform::Space::Self);
      Vec3 scale = object.localScale();
      // The mirroring follows the sign of s. While s stays positive, z turns negative here and is
      // turned back below as the light is set red; while s stays negative, z ends negative and the
      // light is blue. In the frame where s changes sign this flip alone stands, and the colour
      // follows one frame later.
      scale.z = -scale.z;
      object.setLocalScale(scale);
      const float s = std::sin(20 * time);
      if (s > 0 && scale.z < 0) {
        object.findChild("Light").light().setColor({255, 0, 0, 255});
        scale.z = -scale.z;
        object.setLocalScale(scale);
      } else if (s < 0 && scale.z > 0) {
        object.findChild("Light").light().setColor({0, 0, 255, 255});
        scale.z = -scale.z;
        object.setLocalScale(scale);
      }
    }
    // Applies to every piece, so plain scenery passes at half the track speed and the movements
    // above come on top.
    object.translate({-0.5f * speed * dt, 0, 0}, platform::Space::Self);
  }
}

void GameController::moveCollectable() {
  // Coins bob by 1.2 sin(4t) units per second (a fiftieth of sin(4t) per frame at 60 Hz).
  const float lift = 1.2f * std::sin(4 * platform::gameTime()) * platform::frameTime();
  std::vector<Object>& objects = found_;
  platform::scene::findAllByTag("Scrollable", objects);
  for (Object object : objects) {
    // Other scrolling objects share the tag, so the name decides; collected coins have lost the
    // tag and are not found.
    if (!contains(object.name(), "Coin")) continue;
    Vec3 position = object.position();
    object.setPosition({position.x, position.y + lift, position.z});
  }
}

}  // namespace velmora::game
