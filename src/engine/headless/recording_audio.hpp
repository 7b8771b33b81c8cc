#pragma once
// An audio backend that plays nothing and records every call with the frame it came in, so tests
// can check what the game played, where, how loud and at which pitch. A source counts as playing
// from play() until its clip's length (scaled by the pitch) has passed in advance() calls, or
// until stop(); a looping source plays until stopped.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/runtime/backends.hpp"

namespace velmora::engine {

// Records audio calls; tracks which sources are playing.
class RecordingAudio : public AudioBackend {
 public:
  // One recorded call.
  struct Event {
    enum class Kind { Play, Stop, OneShot, Update } kind;
    std::uint32_t source = 0;
    std::string clip;  // the clip's asset path ("" when none)
    float volume = 1, pitch = 1;
    bool loop = false;
    std::uint64_t frame = 0;  // frame number when the call came
  };

  void play(std::uint32_t source, const AudioSourceState& state) override;
  void stop(std::uint32_t source) override;
  void playOneShot(std::uint32_t source, platform::AudioClip clip,
                   const AudioSourceState& state) override;
  void update(std::uint32_t source, const AudioSourceState& state) override;
  bool isPlaying(std::uint32_t source) const override;
  void setPaused(bool paused) override { paused_ = paused; }
  void advance(float dt) override;

  // Every call so far, in order.
  const std::vector<Event>& events() const { return events_; }
  // Forgets the recorded calls (playing state stays).
  void clearEvents() { events_.clear(); }
  // Whether everything is paused.
  bool paused() const { return paused_; }

 private:
  struct Playing {
    float remaining = 0;  // seconds of the clip left at the current pitch
    bool loop = false;
  };
  void record(Event::Kind kind, std::uint32_t source, platform::AudioClip clip,
              const AudioSourceState& state);
  std::vector<Event> events_;
  std::map<std::uint32_t, Playing> playing_;
  bool paused_ = false;
};

}  // namespace velmora::engine
