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
  // Whether a position lies inside the field a run is played in (the camera follows it there).
  static bool insideField(platform::Vec3 position);

  // The field: below its bottom, above its top or behind its back a character has left it.
  static constexpr float kFieldBottom = -1, kFieldTop = 25, kFieldBack = -10;
  // Half the character's height, and the room kept between it or the track and the view's edges.
  static constexpr float kHalfHeight = 0.5f, kViewMargin = 0.75f;
  // The room kept below the top face of the track the character left.
  static constexpr float kTrackMargin = 0.25f;
  // The camera's vertical field of view, and the depth (z) of the running lane.
  static constexpr float kFieldOfViewDegrees = 60, kLaneZ = 0.5f;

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
  // Camera position at the start of each first pass (where the death zoom starts).
  platform::Vec3 lastPosition;
  // Where the death zoom starts: the camera's place when the run ended.
  platform::Vec3 zoomStart{4, 3.7f, -9.05f};
  // Height of the track the character last stood on (the view keeps it in frame).
  float groundY = 0;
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
  // The camera in play: following half the character's height, moved (or stepped back) just
  // enough to keep the character and the track it left in frame.
  platform::Vec3 playPosition();
};

}  // namespace velmora::game
