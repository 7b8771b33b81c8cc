#include "game/presentation/camera_controller.hpp"

#include <cmath>

#include "game/state/game_state.hpp"
#include "game/state/helper.hpp"
#include "game/state/stored_keys.hpp"
#include "game/ui/options.hpp"
#include "platform/assets.hpp"
#include "platform/clock.hpp"
#include "platform/log.hpp"
#include "platform/random.hpp"
#include "platform/scene.hpp"
#include "platform/settings.hpp"
#include "platform/sky.hpp"

namespace velmora::game {

using platform::Object;
using platform::Quat;
using platform::Vec3;

void CameraController::start() {
  originalPosition = {4, 3.7f, -9.05f};
  originalRotation = {0, 0, 0};
  skyRotation = {-45, 0, 0};
  rotationSource = rotationDestination = {0, 0, 0};
  object().setEulerDegrees(originalRotation);
  rotationSource = rotationDestination = object().eulerDegrees();
  // The sky is the scene's own until a different world is chosen.
  currentWorld = platform::settings::getString(keys::kWorldName);
}

void CameraController::changeMode(const char* mode, Vec3 destination) {
  if (localGamestate == mode) return;
  t = 0;
  rotationSource = object().eulerDegrees();
  rotationDestination = destination;
  localGamestate = mode;
}

void CameraController::update() {
  Object camera = object();
  const float now = platform::gameTime();
  lastPosition = camera.position();

  if (Object player = platform::scene::findByTag("Player")) {
    PlayerPosition = player.position();
    if (GameState::isDead()) {
      if (platform::isZero(PlayerDeathPosition)) PlayerDeathPosition = PlayerPosition;
      x = std::sin(now) / 25;
      y = std::sin(2 * now) / 25;
      rotateValue = {x, -y, 0};
      camera.setEulerDegrees(camera.eulerDegrees() - rotateValue);
    } else {
      t = 0;
      PlayerDeathPosition = {0, 0, 0};
      camera.setRotation(Quat::identity());
      camera.setPosition(
          {originalPosition.x, PlayerPosition.y * 0.5f + originalPosition.y, originalPosition.z});
    }
  }
  if (!GameState::isStart()) camera.setPosition({0, 1.85f, -4.525f});

  switch (GameState::state) {
    case gameStates::InitStart:
    case gameStates::InitMenuWorld:
    case gameStates::InitMenuCharacter:
      break;
    case gameStates::MenuWorld:
      changeMode("MenuWorld", skyRotation);
      break;
    case gameStates::Play:
      changeMode("Play", originalRotation);
      break;
    default:
      changeMode("Default", originalRotation);
      break;
  }

  // Only the pitch is blended, along the shorter way, in half a second.
  if (!platform::nearlyEqual(rotationSource, rotationDestination)) {
    t += 2 * platform::frameTime();
    camera.setEulerDegrees({platform::lerpAngle(rotationSource.x, rotationDestination.x, t), 0, 0});
  }
}

void CameraController::afterUpdate() {
  Object camera = object();
  const float now = platform::gameTime();
  if (GameState::isDead() && !GameState::isStart() && camera.position().x > -30) {
    zoomPosition = {PlayerPosition.x, originalPosition.y * 0.5f, originalPosition.z * 0.5f};
    // With reduced motion the camera goes only half as close and does not shake.
    const bool calm = Options::reduceMotion();
    if (calm) zoomPosition = platform::lerp(originalPosition, zoomPosition, 0.5f);
    // The shake fades from 4 units to nothing over deathShakeTime.
    const float end = Helper::getDeathTime() + deathShakeTime;
    if (now < end && !calm) {
      const float r = platform::randomRange(-(end - now), end - now) * 20;
      zoomPosition.x += r;
      zoomPosition.y += r;
    }
    camera.setPosition(platform::lerp(originalPosition, zoomPosition, t));
  }
  const std::string world = platform::settings::getString(keys::kWorldName);
  if (currentWorld != world && GameState::state == gameStates::MenuCharacter) {
    platform::log("Perseilyö " + currentWorld);
    updateSky();
  }
}

const char* CameraController::skyTexturePath(const std::string& worldName) {
  if (worldName == "To the moon and back") return "Skybox/moon_sky";
  if (worldName == "Candyland") return "Skybox/candy_sky";
  if (worldName == "Urban city night") return "Skybox/night_sky";
  return "Skybox/Sky5";
}

void CameraController::updateSky() {
  const std::string name = platform::settings::getString(keys::kWorldName);
  // A missing texture leaves the sky without one (the loader logs the path once).
  platform::setSkyTexture(platform::assets::loadTexture(skyTexturePath(name)));
  currentWorld = platform::settings::getString(keys::kWorldName);
  platform::refreshAmbientLight();
}

}  // namespace velmora::game
