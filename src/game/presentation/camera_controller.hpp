#pragma once
// The camera: follows the runner's height during play, a close view in the menus with a tilt up to
// the sky in the world menu, a zoom onto the dead body with a short shake, and the sky per world.

#include <string>

#include "platform/behaviour.hpp"
#include "platform/math.hpp"
#include "platform/object.hpp"

namespace velmora::game {

// Lives on "Main Camera". The first pass runs with the other updates, the second after them all.
class CameraController : public platform::BehaviourOf<CameraController> {
 public:
  // Sets the normal angles and remembers the world the sky shows.
  void start() override;
  // First pass: follow the player, the menu view, the mode and the rotation blend.
  void update() override;
  // Second pass: the death zoom and shake, and the sky change in the character menu.
  void afterUpdate() override;
  // Puts the stored world's sky texture on the sky and refreshes the ambient light.
  void updateSky();

  // The sky texture asset path of a world, by its exact name.
  static const char* skyTexturePath(const std::string& worldName);

  // The play position (y is a base added to half the player's height).
  platform::Vec3 originalPosition{4, 3.7f, -9.05f};
  // The normal camera angles.
  platform::Vec3 originalRotation{0, 0, 0};
  // The camera angles in the world menu, looking up into the sky.
  platform::Vec3 skyRotation{-45, 0, 0};
  // Camera angles when the current rotation blend began.
  platform::Vec3 rotationSource;
  // Angles the current blend moves towards.
  platform::Vec3 rotationDestination;
  // Target of the death zoom.
  platform::Vec3 zoomPosition;
  // Camera position at the start of each first pass; nothing reads it.
  platform::Vec3 lastPosition;
  // Blend parameter of the rotation blend and the death zoom (clamped at every use).
  float t = 0;
  // Declared; nothing reads it.
  float transitionTime = 1;
  // Sway about x in the dead states.
  float x = 0;
  // Sway about y in the dead states.
  float y = 0;
  // This frame's sway angles.
  platform::Vec3 rotateValue;
  // Declared; the camera looks the player up by tag every frame instead.
  platform::Object Player;
  // Position of the object tagged "Player", kept when there is none.
  platform::Vec3 PlayerPosition;
  // The player's position at the first dead frame; zero while alive.
  platform::Vec3 PlayerDeathPosition;
  // Seconds of position shake after a death.
  float deathShakeTime = 0.2f;
  // The camera mode whose blend was started last: "MenuWorld", "Play" or "Default".
  std::string localGamestate;
  // The world name for which the sky was last set.
  std::string currentWorld;

 private:
  // Starts a blend towards destination when the mode changes.
  void changeMode(const char* mode, platform::Vec3 destination);
};

}  // namespace velmora::game
