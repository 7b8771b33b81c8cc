#include "engine/audio/sdl_audio.hpp"

#include <SDL.h>

#include <algorithm>
#include <string>
#include <utility>

#include "engine/audio/quiet_stderr.hpp"
#include "engine/audio/sound_pieces.hpp"

namespace velmora::engine {

namespace {

// More one-shots than this at once are not started (the oldest keep playing).
constexpr std::size_t kMaxOneShots = 48;
// A stream is decoded in pieces of this many frames and kept this far ahead of what plays:
// about 1.5 s of a 22 kHz clip, so a frame that takes long does not starve it.
constexpr std::size_t kStreamPieceFrames = 8192;
constexpr std::size_t kStreamAheadFrames = 4 * kStreamPieceFrames;
// Frames the sound card asks for at a time: about 23 ms at 44.1 kHz.
constexpr Uint16 kDeviceFrames = 1024;

}  // namespace

SdlAudio::Hold::Hold(const SdlAudio& audio) : device_(audio.device_) {
  if (device_) SDL_LockAudioDevice(device_);
}

SdlAudio::Hold::~Hold() {
  if (device_) SDL_UnlockAudioDevice(device_);
}

SdlAudio::SdlAudio(AudioClipLookup clips, AudioLogSink log, int rate)
    : clips_(std::move(clips)), log_(std::move(log)), mixer_(rate) {}

std::unique_ptr<SdlAudio> SdlAudio::open(AudioClipLookup clips, AudioLogSink log,
                                         const std::string& device) {
  const bool started = withStderrQuiet([] { return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0; });
  if (started) {
    SDL_AudioSpec want{};
    want.freq = 44100;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = kDeviceFrames;
    want.callback = &SdlAudio::fillDevice;
    SDL_AudioSpec have{};
    // SDL turns the mixer's stereo floats into what the device takes; the rate is the device's.
    std::unique_ptr<SdlAudio> audio(new SdlAudio(std::move(clips), std::move(log), 44100));
    want.userdata = audio.get();
    const SDL_AudioDeviceID id = withStderrQuiet([&] {
      return SDL_OpenAudioDevice(device.empty() ? nullptr : device.c_str(), 0, &want, &have,
                                 SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    });
    if (id != 0) {
      // The device opens paused: the mixer is made for its rate before it is let go.
      if (have.freq != 44100) audio->mixer_ = SoftwareMixer(have.freq);
      audio->device_ = id;
      SDL_PauseAudioDevice(id, 0);
      return audio;
    }
    clips = std::move(audio->clips_);
    log = std::move(audio->log_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  const std::string what =
      device.empty() ? "no sound device" : "sound device \"" + device + "\" not available";
  if (log) log("audio: " + what + "; the game runs without sound (null output)");
  std::unique_ptr<SdlAudio> audio(new SdlAudio(std::move(clips), std::move(log), 44100));
  audio->silent_ = true;
  return audio;
}

std::unique_ptr<SdlAudio> SdlAudio::openToMemory(AudioClipLookup clips, AudioLogSink log,
                                                 int rate) {
  std::unique_ptr<SdlAudio> audio(new SdlAudio(std::move(clips), std::move(log), rate));
  audio->toMemory_ = true;
  return audio;
}

SdlAudio::~SdlAudio() {
  if (!device_) return;
  SDL_CloseAudioDevice(device_);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlAudio::fillDevice(void* self, std::uint8_t* stream, int len) {
  auto* audio = static_cast<SdlAudio*>(self);
  auto* out = reinterpret_cast<float*>(stream);
  const int frames = len / static_cast<int>(2 * sizeof(float));
  audio->mixer_.mix(out, frames);
  // Many loud sounds at once are held at full scale rather than wrapping in the device.
  for (int i = 0; i < 2 * frames; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
}

std::shared_ptr<const Sound> SdlAudio::samples(platform::AudioClip clip) {
  if (!clip) return nullptr;
  auto it = clipSamples_.find(clip.id);
  if (it != clipSamples_.end()) return it->second;
  const Sound* sound = clips_ ? clips_(clip) : nullptr;
  std::shared_ptr<Sound> copy;
  if (sound && sound->channels > 0 && sound->sampleRate > 0 && !sound->samples.empty()) {
    copy = std::make_shared<Sound>();
    copy->sampleRate = sound->sampleRate;
    if (sound->channels <= 2) {
      copy->channels = sound->channels;
      copy->samples = sound->samples;
    } else {
      copy->channels = 1;
      downmixToMono(sound->samples.data(), sound->frames(), sound->channels, copy->samples);
    }
  }
  clipSamples_[clip.id] = copy;
  return copy;
}

bool SdlAudio::fill(Stream& stream) {
  if (stream.ended) return false;
  const int channels = stream.decoder->channels();
  const StreamPiece piece =
      readStreamPiece(*stream.decoder, stream.loop, kStreamPieceFrames, chunk_, log_);
  stream.ended = piece.ended;
  const std::int16_t* samples = chunk_.data();
  if (channels > 2 && piece.frames > 0) {
    downmixToMono(chunk_.data(), piece.frames, channels, mono_);
    samples = mono_.data();
  }
  const Hold hold(*this);
  if (piece.frames > 0) mixer_.queue(stream.voice, samples, piece.frames);
  if (stream.ended) mixer_.finishQueue(stream.voice);
  return piece.frames > 0;
}

bool SdlAudio::playStream(std::uint32_t source, const AudioSourceState& state) {
  if (!streams_ || !state.clip) return false;
  std::unique_ptr<SoundStream> decoder = streams_(state.clip);
  if (!decoder) return false;
  const int channels = decoder->channels() <= 2 ? decoder->channels() : 1;
  SoftwareMixer::Voice voice = 0;
  {
    const Hold hold(*this);
    voice = mixer_.startQueued(channels, decoder->sampleRate(), state.volume, state.pitch);
  }
  voices_[source] = voice;
  if (voice == 0) return true;  // a decoder of no sound: silent
  Stream& stream = playingStreams_[source];
  stream.decoder = std::move(decoder);
  stream.voice = voice;
  stream.loop = state.loop;
  stream.ended = false;
  while (wantsMore(stream) && fill(stream)) {
  }
  return true;
}

bool SdlAudio::wantsMore(const Stream& stream) const {
  if (stream.ended) return false;
  const Hold hold(*this);
  return mixer_.queuedFrames(stream.voice) < kStreamAheadFrames;
}

void SdlAudio::endSource(std::uint32_t source) {
  auto it = voices_.find(source);
  if (it == voices_.end()) return;
  {
    const Hold hold(*this);
    mixer_.stop(it->second);
  }
  it->second = 0;
  playingStreams_.erase(source);
}

void SdlAudio::play(std::uint32_t source, const AudioSourceState& state) {
  endSource(source);
  if (playStream(source, state)) return;
  std::shared_ptr<const Sound> clip = samples(state.clip);
  const Hold hold(*this);
  voices_[source] = mixer_.start(std::move(clip), state.volume, state.pitch, state.loop);
}

void SdlAudio::stop(std::uint32_t source) { endSource(source); }

void SdlAudio::playOneShot(std::uint32_t, platform::AudioClip clip, const AudioSourceState& state) {
  std::shared_ptr<const Sound> sound = samples(clip);
  if (!sound) return;
  const Hold hold(*this);
  oneShots_.erase(std::remove_if(oneShots_.begin(), oneShots_.end(),
                                 [&](SoftwareMixer::Voice v) { return !mixer_.playing(v); }),
                  oneShots_.end());
  if (oneShots_.size() >= kMaxOneShots) return;
  const SoftwareMixer::Voice voice =
      mixer_.start(std::move(sound), state.volume, state.pitch, false);
  if (voice) oneShots_.push_back(voice);
}

void SdlAudio::update(std::uint32_t source, const AudioSourceState& state) {
  auto it = voices_.find(source);
  if (it == voices_.end()) return;
  auto stream = playingStreams_.find(source);
  if (stream != playingStreams_.end()) stream->second.loop = state.loop;
  const Hold hold(*this);
  // A stream's loop is its decoder going round: the voice itself never loops.
  mixer_.set(it->second, state.volume, state.pitch, stream == playingStreams_.end() && state.loop);
}

bool SdlAudio::isPlaying(std::uint32_t source) const {
  auto it = voices_.find(source);
  if (it == voices_.end()) return false;
  // A stream with more to decode is playing even while starved for a moment.
  auto stream = playingStreams_.find(source);
  if (stream != playingStreams_.end() && !stream->second.ended) return true;
  const Hold hold(*this);
  // A voice held by the pause still counts as playing: it goes on when the game does.
  return mixer_.playing(it->second);
}

void SdlAudio::setPaused(bool paused) {
  const Hold hold(*this);
  mixer_.setPaused(paused);
}

void SdlAudio::advance(float dt) {
  for (auto& [source, stream] : playingStreams_)
    while (wantsMore(stream) && fill(stream)) {
    }
  if (silent_)
    silentOutput_.advance(dt, mixer_.rate(),
                          [&](float* out, int frames) { mixer_.mix(out, frames); });
}

void SdlAudio::release(std::uint32_t source) {
  endSource(source);
  voices_.erase(source);
}

void SdlAudio::render(float* out, int frames) {
  if (!toMemory_ || frames <= 0) return;
  mixer_.mix(out, frames);
}

}  // namespace velmora::engine
