#pragma once
// The OpenAL audio backend: the browser's (its OpenAL plays through Web Audio). On the desktop it
// runs on OpenAL Soft for its tests; the desktop game plays through SdlAudio, whose own mixer
// costs a few kilobytes where an OpenAL Soft context holds 256 voices (about 8 MB) however few
// are used. Every scene audio source gets one OpenAL source for its own clip; one-shots play on
// pooled extra sources so they never cut the clip. Clips are uploaded to OpenAL
// buffers once, on first use, from the decoded PCM of the asset library, and shared by every
// source. Long clips (music) are streamed instead: a source playing one keeps a few buffers
// queued, refilled from the clip's decoder as they play out (once a frame, in advance()), so no
// minute of music is ever held decoded. Sounds are not positioned (the game's sounds are all
// heard as they are).
//
// With no sound device the backend says so in one log line and plays into a loopback device that
// it renders and discards as game time passes, so sources still start, end and report playing
// exactly as they would on speakers. Tests open a loopback device directly and render to memory.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/assets/sound.hpp"
#include "engine/audio/clip_lookups.hpp"
#include "engine/audio/sound_pieces.hpp"
#include "engine/runtime/backends.hpp"

namespace velmora::engine {

// Audio through OpenAL.
class OpenAlAudio : public AudioBackend {
 public:
  // The decoded sound of a clip (null for none).
  using ClipLookup = AudioClipLookup;
  // A fresh decoder for a clip that is played as a stream (null for a clip that is not).
  using StreamLookup = AudioStreamLookup;
  // Where the backend's few log lines go.
  using LogSink = AudioLogSink;

  // Plays on the named device ("" for the system's default); with none available, falls back to
  // a silent output and writes one log line. Null only when OpenAL cannot run at all.
  static std::unique_ptr<OpenAlAudio> open(ClipLookup clips, LogSink log,
                                           const std::string& device = "");
  // Renders into memory (stereo float samples at rate) instead of to speakers; null when the
  // loopback extension is missing.
  static std::unique_ptr<OpenAlAudio> openLoopback(ClipLookup clips, LogSink log, int rate = 44100);
  ~OpenAlAudio() override;
  OpenAlAudio(const OpenAlAudio&) = delete;
  OpenAlAudio& operator=(const OpenAlAudio&) = delete;

  void play(std::uint32_t source, const AudioSourceState& state) override;
  void stop(std::uint32_t source) override;
  void playOneShot(std::uint32_t source, platform::AudioClip clip,
                   const AudioSourceState& state) override;
  void update(std::uint32_t source, const AudioSourceState& state) override;
  bool isPlaying(std::uint32_t source) const override;
  void setPaused(bool paused) override;
  void advance(float dt) override;

  // Where the decoders of streamed clips come from (none set: every clip is played whole).
  void setStreams(StreamLookup streams) { streams_ = std::move(streams); }
  // Frees the OpenAL source of a scene audio source that is gone (its one-shots play out).
  void release(std::uint32_t source);
  // Whether sound goes nowhere (no device was found).
  bool silent() const { return silent_; }
  // Loopback only: mixes the next frames into out (interleaved stereo, 2 x frames floats).
  void render(float* out, int frames);
  // Output sample rate.
  int sampleRate() const { return rate_; }

 private:
  struct Slot {
    unsigned main = 0;
    std::uint32_t clip = 0;
  };
  // A source's streamed clip: its decoder and the buffers it cycles through.
  struct Stream {
    std::unique_ptr<SoundStream> decoder;
    std::vector<unsigned> buffers;  // every buffer it owns, queued or not
    bool loop = false;
    bool ended = false;  // the decoder has nothing more to give (or failed)
  };
  OpenAlAudio() = default;
  // Starts a streamed clip on the source; false when the clip is not streamed.
  bool playStream(Slot& s, std::uint32_t source, const AudioSourceState& state);
  // Decodes the next piece of a stream into buffer; false when there was nothing left to put in.
  bool fill(Stream& stream, unsigned buffer);
  // Refills the buffers a streaming source has played and restarts it after a starved pause.
  void service(unsigned alSource, Stream& stream);
  // Stops and forgets the stream of a source, if it has one.
  void endStream(std::uint32_t source);
  // Makes the device's context current with these attribute pairs (and the ones every context
  // asks for); false, with the device closed, when it cannot be had.
  bool makeContext(std::vector<int> attributes);
  unsigned buffer(platform::AudioClip clip);
  unsigned freeOneShotSource();
  Slot& slot(std::uint32_t source);
  void apply(unsigned alSource, const AudioSourceState& state, bool loop);

  ClipLookup clips_;
  StreamLookup streams_;
  LogSink log_;
  void* device_ = nullptr;   // ALCdevice*
  void* context_ = nullptr;  // ALCcontext*
  bool loopback_ = false;    // rendered by render() (tests or the silent fallback)
  bool silent_ = false;
  bool paused_ = false;
  int rate_ = 44100;
  SilentOutput silentOutput_;  // renders by game time when there is no device
  std::unordered_map<std::uint32_t, unsigned> buffers_;       // clip id -> AL buffer
  std::unordered_map<std::uint32_t, Slot> slots_;             // scene source id -> its AL source
  std::unordered_map<std::uint32_t, Stream> playingStreams_;  // scene source id -> its stream
  std::vector<std::int16_t> chunk_;                           // decoded piece being queued
  std::vector<unsigned> oneShots_;                            // every pooled one-shot AL source
  std::vector<unsigned> pausedByUs_;
};

}  // namespace velmora::engine
