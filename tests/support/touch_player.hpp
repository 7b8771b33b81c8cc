#pragma once
// A player for headless game tests that plays runs by touch alone: between frames it looks at the
// track (as a person looks at the screen), and when a hazard comes up it holds a finger on the
// screen for as long as the built-in autoplay's flight prediction says clears it best, then
// lifts it. Touches are scripted for the following frames, so the game sees ordinary input.

#include <cstdint>
#include <vector>

#include "engine/headless/scripted_input.hpp"
#include "engine/runtime/runtime.hpp"
#include "game/autoplay/autoplay.hpp"
#include "platform/object.hpp"

namespace velmora::tests {

// Plays the running phase of a run with touch holds.
class TouchPlayer {
 public:
  // Scripts into input; reads frame numbers from runtime.
  TouchPlayer(engine::ScriptedInput& input, engine::Runtime& runtime);
  // Looks at the frame just run and scripts a press or release for the next one if needed.
  void afterFrame();
  // Releases a finger still down (call when the run has ended).
  void liftFinger();

  // Where the finger goes down: the middle of the screen, away from every button.
  platform::Vec2 spot{640, 420};

 private:
  void observe(platform::Object player);

  engine::ScriptedInput& input_;
  engine::Runtime& runtime_;
  game::Autoplay::Track track_;
  game::Autoplay::Runner runner_;
  std::vector<platform::Object> found_;
  bool holding_ = false;
  std::uint64_t releaseFrame_ = 0;
  std::uint64_t quietUntil_ = 0;
  float airSpeed_ = 0;
  int finger_ = 7;
};

}  // namespace velmora::tests
