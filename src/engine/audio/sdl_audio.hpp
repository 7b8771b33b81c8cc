#pragma once
// The desktop's audio backend: the game's own software mixer played through an SDL audio
// device. Every scene audio source gets one voice for its own clip; one-shots play on voices of
// their own so they never cut the clip. Whole clips are copied from the asset library's decoded
// PCM once, on first use, and shared by every voice. Long clips (music) are streamed: a source
// playing one keeps about a second and a half queued, decoded on the game's thread once a frame
// (in advance()), so no minute of music is ever held decoded and the sound card's thread never
// waits on a decoder. Sounds are not positioned (the game's sounds are all heard as they are).
//
// With no sound device the backend says so in one log line and mixes as game time passes,
// throwing the sound away, so sources still start, end and report playing exactly as they would
// on speakers. Tests open it to memory and render what it plays.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/audio/clip_lookups.hpp"
#include "engine/audio/software_mixer.hpp"
#include "engine/audio/sound_pieces.hpp"
#include "engine/runtime/backends.hpp"

namespace velmora::engine {

// Audio mixed by the game and played through SDL.
class SdlAudio : public AudioBackend {
 public:
  // Plays on the named device ("" for the system's default); with none available, falls back to
  // a silent output and writes one log line.
  static std::unique_ptr<SdlAudio> open(AudioClipLookup clips, AudioLogSink log,
                                        const std::string& device = "");
  // Renders into memory (stereo float samples at rate, by render()) instead of to speakers.
  static std::unique_ptr<SdlAudio> openToMemory(AudioClipLookup clips, AudioLogSink log,
                                                int rate = 44100);
  ~SdlAudio() override;
  SdlAudio(const SdlAudio&) = delete;
  SdlAudio& operator=(const SdlAudio&) = delete;

  void play(std::uint32_t source, const AudioSourceState& state) override;
  void stop(std::uint32_t source) override;
  void playOneShot(std::uint32_t source, platform::AudioClip clip,
                   const AudioSourceState& state) override;
  void update(std::uint32_t source, const AudioSourceState& state) override;
  bool isPlaying(std::uint32_t source) const override;
  void setPaused(bool paused) override;
  void advance(float dt) override;

  // Where the decoders of streamed clips come from (none set: every clip is played whole).
  void setStreams(AudioStreamLookup streams) { streams_ = std::move(streams); }
  // Forgets a scene audio source that is gone (its one-shots play out).
  void release(std::uint32_t source);
  // Whether sound goes nowhere (no device was found).
  bool silent() const { return silent_; }
  // Memory only: mixes the next frames into out (interleaved stereo, 2 x frames floats).
  void render(float* out, int frames);
  // Output sample rate.
  int sampleRate() const { return mixer_.rate(); }

 private:
  // A source's streamed clip: its decoder and the mixer voice it feeds.
  struct Stream {
    std::unique_ptr<SoundStream> decoder;
    SoftwareMixer::Voice voice = 0;
    bool loop = false;
    bool ended = false;  // the decoder has nothing more to give (or failed)
  };
  // Holds the sound card's thread off the mixer for a scope (nothing to hold without a device).
  class Hold {
   public:
    explicit Hold(const SdlAudio& audio);
    ~Hold();
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

   private:
    std::uint32_t device_;
  };

  SdlAudio(AudioClipLookup clips, AudioLogSink log, int rate);
  // The sound card's thread asks for the next len bytes of stereo floats.
  static void fillDevice(void* self, std::uint8_t* stream, int len);
  // The mixer's copy of a clip (null for a clip with no sound).
  std::shared_ptr<const Sound> samples(platform::AudioClip clip);
  // Starts a streamed clip on the source; false when the clip is not streamed.
  bool playStream(std::uint32_t source, const AudioSourceState& state);
  // Decodes the next piece of a stream and queues it; false when nothing was left to queue.
  bool fill(Stream& stream);
  // Whether a stream has more to decode and is less than its lead ahead of what plays.
  bool wantsMore(const Stream& stream) const;
  // Ends the source's own clip, streamed or whole (its one-shots play on).
  void endSource(std::uint32_t source);

  AudioClipLookup clips_;
  AudioStreamLookup streams_;
  AudioLogSink log_;
  SoftwareMixer mixer_;
  std::uint32_t device_ = 0;  // SDL_AudioDeviceID; 0 without one
  bool toMemory_ = false;     // rendered by render() (tests)
  bool silent_ = false;
  SilentOutput silentOutput_;  // mixes by game time when there is no device
  std::unordered_map<std::uint32_t, std::shared_ptr<const Sound>> clipSamples_;  // by clip id
  std::unordered_map<std::uint32_t, SoftwareMixer::Voice> voices_;  // scene source -> its voice
  std::unordered_map<std::uint32_t, Stream> playingStreams_;        // scene source -> its stream
  std::vector<SoftwareMixer::Voice> oneShots_;                      // one-shots that may still play
  std::vector<std::int16_t> chunk_;                                 // decoded piece being queued
  std::vector<std::int16_t> mono_;                                  // the piece mixed down to one
};

}  // namespace velmora::engine
