/*
 * Appends an event for each play, stop, one-shot and update, and separately keeps the seconds left
 * on each playing source. advance runs those seconds down and drops sources that reach zero.
 * One-shots are recorded but never enter that map, so they do not affect isPlaying.
 */
#include "engine/headless/recording_audio.hpp"

#include <cmath>

#include "engine/runtime/runtime.hpp"

namespace velmora::engine {
namespace {

std::uint64_t currentFrame() {
  Runtime* rt = Runtime::current();
  return rt ? rt->frameNumber() : 0;
}

}  // namespace

void RecordingAudio::record(Event::Kind kind, std::uint32_t source, platform::AudioClip clip,
                            const AudioSourceState& state) {
  events_.push_back({kind, source, clip ? clip.path() : std::string(), state.volume, state.pitch,
                     state.loop, currentFrame()});
}

void RecordingAudio::play(std::uint32_t source, const AudioSourceState& state) {
  record(Event::Kind::Play, source, state.clip, state);
  if (!state.clip) {
    // Playing with no clip ends whatever the source was playing before.
    playing_.erase(source);
    return;
  }
  // A negative pitch counts by its size, and the floor keeps the division below finite. A 3 second
  // clip at pitch 2 lasts 1.5 seconds.
  float pitch = std::fabs(state.pitch) > 1e-6f ? std::fabs(state.pitch) : 1e-6f;
  playing_[source] = {state.clip.length() / pitch, state.loop};
}

void RecordingAudio::stop(std::uint32_t source) {
  events_.push_back({Event::Kind::Stop, source, {}, 0, 0, false, currentFrame()});
  playing_.erase(source);
}

void RecordingAudio::playOneShot(std::uint32_t source, platform::AudioClip clip,
                                 const AudioSourceState& state) {
  record(Event::Kind::OneShot, source, clip, state);
}

void RecordingAudio::update(std::uint32_t source, const AudioSourceState& state) {
  record(Event::Kind::Update, source, state.clip, state);
  auto it = playing_.find(source);
  if (it != playing_.end()) it->second.loop = state.loop;
}

bool RecordingAudio::isPlaying(std::uint32_t source) const {
  auto it = playing_.find(source);
  return it != playing_.end() && (it->second.loop || it->second.remaining > 0);
}

void RecordingAudio::advance(float dt) {
  if (paused_) return;
  for (auto it = playing_.begin(); it != playing_.end();) {
    // Time spent looping is not counted, so a source whose loop is later switched off by update
    // still has its remaining seconds to run.
    if (!it->second.loop) it->second.remaining -= dt;
    if (!it->second.loop && it->second.remaining <= 0)
      it = playing_.erase(it);
    else
      ++it;
  }
}

}  // namespace velmora::engine
