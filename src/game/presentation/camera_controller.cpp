#include "game/presentation/camera_controller.hpp"

#include <algorithm>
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
  // The stored world's sky and ambient light from launch on.
  updateSky();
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
    // A body that has left the field (fallen, flown off, pushed far behind) is not followed.
    const Vec3 seen = player.position();
    if (!GameState::isDead() || insideField(seen)) PlayerPosition = seen;
    if (GameState::isDead()) {
      if (platform::isZero(PlayerDeathPosition)) {
        PlayerDeathPosition = PlayerPosition;
        // The zoom starts where the camera was when the run ended.
        zoomStart = lastPosition;
      }
      x = std::sin(now) / 25;
      y = std::sin(2 * now) / 25;
      rotateValue = {x, -y, 0};
      camera.setEulerDegrees(camera.eulerDegrees() - rotateValue);
    } else {
      t = 0;
      PlayerDeathPosition = {0, 0, 0};
      camera.setRotation(Quat::identity());
      camera.setPosition(playPosition());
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
    camera.setPosition(platform::lerp(zoomStart, zoomPosition, t));
  }
  const std::string world = platform::settings::getString(keys::kWorldName);
  if (currentWorld != world && GameState::state == gameStates::MenuCharacter) {
    platform::log("Perseilyö " + currentWorld);
    updateSky();
  }
}

bool CameraController::insideField(Vec3 position) {
  return position.y >= kFieldBottom && position.y <= kFieldTop && position.x >= kFieldBack;
}

Vec3 CameraController::playPosition() {
  // The follow: half the character's height above the base.
  Vec3 camera{originalPosition.x, PlayerPosition.y * 0.5f + originalPosition.y, originalPosition.z};
  if (Helper::isGrounded) groundY = PlayerPosition.y - kHalfHeight;
  const float top = PlayerPosition.y + kHalfHeight + kViewMargin;  // must stay below the top edge
  const float ground = groundY - kTrackMargin;                     // must stay above the bottom
  const float slope = std::tan(0.5f * kFieldOfViewDegrees * 3.14159265f / 180.0f);
  const float halfHeight = (kLaneZ - camera.z) * slope;
  if (top - ground <= 2 * halfHeight) {
    // Both fit: the follow moves only as far as needed to keep both in frame.
    camera.y = std::clamp(camera.y, top - halfHeight, ground + halfHeight);
  } else {
    // They do not fit: step back until they do, centred between them.
    camera.y = 0.5f * (top + ground);
    camera.z = kLaneZ - 0.5f * (top - ground) / slope;
  }
  return camera;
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
