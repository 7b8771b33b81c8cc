#pragma once
// A software mixer: voices of 16-bit PCM, each with its own volume, pitch and loop, summed into
// interleaved stereo float frames at the output rate. A voice plays either a whole clip held in
// memory or a stream fed piece by piece (queue) by whoever decodes it. It is a pure function of
// what it was told: no device, no clock, no thread of its own. Its user serialises the calls
// (the sound card's thread calls mix while the game's thread starts and stops voices).
//
// Sounds are heard as they are: a mono voice goes to both speakers at the gain of a centred
// source, a stereo voice left to left and right to right. Resampling is linear between
// neighbouring frames. Volumes are taken in [0, 1] (clamped); a pitch of 0 or below is heard as
// the slowest a voice plays.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/assets/sound.hpp"

namespace velmora::engine {

// Mixes voices into stereo float frames.
class SoftwareMixer {
 public:
  // Identifies a voice; 0 is never a voice.
  using Voice = std::uint32_t;

  // Mixes at rate frames per second.
  explicit SoftwareMixer(int rate);

  // Starts a whole clip of one or two channels (shared, so the voice outlives whoever dropped
  // it); 0 for an empty clip or one of other channels.
  Voice start(std::shared_ptr<const Sound> clip, float volume, float pitch, bool loop);
  // Starts a voice fed by queue(); it plays what has been queued and waits (silent, still
  // playing) for more until finishQueue() says nothing more will come.
  Voice startQueued(int channels, int sampleRate, float volume, float pitch);
  // Appends interleaved frames to a queued voice (ignored for any other).
  void queue(Voice voice, const std::int16_t* samples, std::size_t frames);
  // Frames queued and not played yet (0 for a voice that is not queued or is gone).
  std::size_t queuedFrames(Voice voice) const;
  // Nothing more will be queued: the voice ends once it has played what it holds.
  void finishQueue(Voice voice);
  // Changes what a playing voice sounds like; loop applies to whole clips only.
  void set(Voice voice, float volume, float pitch, bool loop);
  // Ends a voice at once.
  void stop(Voice voice);
  // Whether a voice is still playing (held by the pause counts as playing).
  bool playing(Voice voice) const;
  // Voices playing now.
  std::size_t voiceCount() const { return voices_.size(); }
  // Holds every voice where it is (mix gives silence) or lets them go on.
  void setPaused(bool paused) { paused_ = paused; }
  // Writes the next frames into out (2 x frames floats, left then right); silence when paused.
  void mix(float* out, int frames);
  // Output frames per second.
  int rate() const { return rate_; }

 private:
  struct VoiceState {
    std::shared_ptr<const Sound> clip;  // a whole clip, or null for a queued voice
    std::vector<std::int16_t> pending;  // a queued voice's samples not dropped yet
    int channels = 1;
    int sampleRate = 44100;
    double position = 0;  // in frames of the source: of the clip, or of pending
    float volume = 1;
    float pitch = 1;
    bool loop = false;
    bool finished = false;  // a queued voice gets nothing more
  };
  // Adds a voice (of clip, or queued when clip is null); 0 for what cannot be played.
  Voice add(int channels, int sampleRate, float volume, float pitch,
            std::shared_ptr<const Sound> clip, bool loop);
  // Adds one voice's next frames to out; false once it has ended.
  bool mixVoice(VoiceState& v, float* out, int frames) const;

  int rate_;
  bool paused_ = false;
  Voice next_ = 1;
  std::unordered_map<Voice, VoiceState> voices_;
};

}  // namespace velmora::engine
