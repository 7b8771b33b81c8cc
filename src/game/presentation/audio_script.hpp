#pragma once
// A small sound behaviour: plays its object's audio source once, then, when that clip has ended,
// plays the class-wide clip audioJump on the same source.

#include "platform/assets.hpp"
#include "platform/behaviour.hpp"

namespace velmora::game {

// Attach to an object that has an audio source; nothing in the game attaches it by itself.
class AudioScript : public platform::BehaviourOf<AudioScript> {
 public:
  // Starts the play-then-follow-up task.
  void start() override;

  // The follow-up clip, shared by every AudioScript (empty: the second play is silent).
  static platform::AudioClip audioJump;
};

}  // namespace velmora::game
