#pragma once
// A built-in player for demos, soak runs and tests. It plays only through the input a person has:
// it taps the restart button at its screen position and holds and releases the space key; it never
// writes game state. It looks ahead at the obstacles, trampolines and terrain steps through scene
// finds and picks the hold whose predicted flight clears them best.

#include <cstdint>
#include <vector>

#include "platform/behaviour.hpp"
#include "platform/math.hpp"
#include "platform/object.hpp"

namespace velmora::game {

// Registered as "Autoplay"; the runtime attaches it to an object of its own for --autoplay.
class Autoplay : public platform::BehaviourOf<Autoplay> {
 public:
  // An axis-aligned box in the x-y plane (the track's side view), world units.
  struct Box {
    float minX = 0, maxX = 0, minY = 0, maxY = 0;
  };
  // The top face of a terrain block in the side view.
  struct Step {
    float minX = 0, maxX = 0, top = 0;
  };
  // What the planner sees of the track ahead, relative to nothing: world coordinates now.
  struct Track {
    std::vector<Box> obstacles;
    std::vector<Step> steps;
  };
  // The character as the planner sees it.
  struct Runner {
    platform::Vec3 position;
    float halfWidth = 0.5f, halfHeight = 0.5f;
  };
  // The outcome of one predicted hold.
  struct Plan {
    int holdFrames = 0;
    float margin = -1;  // smallest clearance of the whole predicted flight; < 0 means a crash
    float value = -1;   // what the choice weighs: clearance up to a comfortable amount, less
                        // for every second of holding (lower, shorter jumps are safer)
  };

  // Presses and releases; taps the restart button on the menu.
  void update() override;

  // The best hold when pressing after `delayFrames` more frames on the ground (pure prediction).
  // Without demandRoom a landing need not leave room to charge for what comes next (a last
  // resort that beats running into the hazard).
  static Plan bestPlan(const Track& track, const Runner& runner, int delayFrames, float frameTime,
                       float groundSpeed, float airSpeed, float gravity, float gameTime,
                       bool demandRoom = true);
  // The predicted clearance of one hold (pure prediction; < 0: the run would end). Stops early,
  // returning what it has, once the clearance falls below cutoff.
  static float predict(const Track& track, const Runner& runner, int delayFrames, int holdFrames,
                       float frameTime, float groundSpeed, float airSpeed, float gravity,
                       float gameTime, float cutoff = -1, bool demandRoom = true);
  // Distance along x from the runner's front to the first thing it would run into on the ground.
  static float hazardDistance(const Track& track, const Runner& runner);

  // Smallest clearance a jump must keep, world units.
  float minimumMargin = 0.12f;
  // How far ahead hazards are looked at, in seconds of running.
  float lookAheadSeconds = 3.5f;

 private:
  // Reads the character, obstacles and blocks from the scene.
  void observe(platform::Object player);
  // Holds the rotate button that turns the character back towards upright while it is in the
  // air (want: +1 left, -1 right, 0 none).
  void rotate(int want);

  Track track_;
  Runner runner_;
  std::vector<platform::Object> found_;
  bool holding_ = false;
  std::uint64_t releaseFrame_ = 0;
  std::uint64_t quietUntilFrame_ = 0;
  bool tapPending_ = false;
  platform::Vec2 tapPosition_;
  std::uint64_t nextTapFrame_ = 0;
  // The frame in which the menu's start button was first seen (0: not shown).
  std::uint64_t menuSeenFrame_ = 0;
  float airSpeed_ = 0;
  int fingerId_ = 100;
  // The rotate button held (+1 left, -1 right, 0 none), by which finger and where.
  int rotating_ = 0;
  int rotateFinger_ = 0;
  platform::Vec2 rotatePosition_;
};

}  // namespace velmora::game
