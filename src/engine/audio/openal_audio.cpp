/*
 * Turns play, stop and update calls for numbered scene sources into OpenAL calls. open() tries a
 * real device and falls back to a loopback one, and both paths go through makeContext(). play()
 * offers the clip to playStream() first and uses a shared whole-clip buffer only when that
 * declines. Streams live on refills, so advance() has to be called regularly; it also drives the
 * discarded mix when there is no device. The pause flag and the list of held sources are shared by
 * the methods that start, stop or resume sounds.
 */
#include "engine/audio/openal_audio.hpp"

#include <AL/al.h>
#include <AL/alc.h>
// The loopback device (tests, the silent fallback) is an OpenAL Soft extension; the browser's
// built-in OpenAL has none of it and always has an output.
#if __has_include(<AL/alext.h>)
#include <AL/alext.h>
// Where the header is absent the name stays undefined, which #if reads as 0, so the loopback code
// below drops out.
#define VELMORA_AL_LOOPBACK 1
#endif
#include <algorithm>
#include <string>

#include "engine/assets/sound.hpp"
#include "engine/audio/quiet_stderr.hpp"
#include "engine/audio/sound_pieces.hpp"

namespace velmora::engine {

namespace {

// More one-shots than this at once are not started (the oldest keep playing).
constexpr std::size_t kMaxOneShots = 48;
// A streamed clip keeps this many buffers of this many frames queued: about 1.5 s of a 22 kHz
// clip, so a frame that takes long does not starve it.
constexpr int kStreamBuffers = 4;
// At 44.1 kHz the four buffers hold 32768 frames, about 0.74 s, which is the longest gap between
// advance() calls such a clip survives without a pause.
constexpr std::size_t kStreamBufferFrames = 8192;

// Uploads interleaved samples to an AL buffer; more than two channels are mixed down to one.
void upload(unsigned buffer, const std::int16_t* samples, std::size_t frames, int channels,
            int rate) {
  // OpenAL wants the size in bytes: 100 stereo frames are 100 x 2 channels x 2 bytes = 400.
  if (channels <= 2) {
    alBufferData(buffer, channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, samples,
                 static_cast<ALsizei>(frames * static_cast<std::size_t>(channels) * 2), rate);
    return;
  }
  // A local vector is enough because alBufferData copies the samples before it returns.
  std::vector<std::int16_t> mono;
  downmixToMono(samples, frames, channels, mono);
  alBufferData(buffer, AL_FORMAT_MONO16, mono.data(), static_cast<ALsizei>(frames * 2), rate);
}

#if VELMORA_AL_LOOPBACK
// Extension functions are looked up at run time; each of these three lookups gives null when the
// library lacks the function, and openLoopback() checks them before using the device.
LPALCLOOPBACKOPENDEVICESOFT loopbackOpen() {
  return reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
      alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
}
LPALCISRENDERFORMATSUPPORTEDSOFT renderFormatSupported() {
  return reinterpret_cast<LPALCISRENDERFORMATSUPPORTEDSOFT>(
      alcGetProcAddress(nullptr, "alcIsRenderFormatSupportedSOFT"));
}
LPALCRENDERSAMPLESSOFT renderSamples() {
  return reinterpret_cast<LPALCRENDERSAMPLESSOFT>(
      alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
}
#endif

}  // namespace

std::unique_ptr<OpenAlAudio> OpenAlAudio::open(ClipLookup clips, LogSink log,
                                               const std::string& device) {
  // An empty name becomes a null pointer, which is how OpenAL is asked for its default device.
  ALCdevice* dev =
      withStderrQuiet([&] { return alcOpenDevice(device.empty() ? nullptr : device.c_str()); });
  if (dev) {
    std::unique_ptr<OpenAlAudio> audio(new OpenAlAudio());
    audio->clips_ = std::move(clips);
    audio->log_ = std::move(log);
    audio->device_ = dev;
    if (audio->makeContext({})) {
      // The starting value stands if the query writes nothing.
      ALCint rate = 44100;
      alcGetIntegerv(dev, ALC_FREQUENCY, 1, &rate);
      audio->rate_ = rate;
      return audio;
    }
    // The callbacks were moved into the failed object, so they are taken back here for the log
    // line and the loopback attempt. The device is already closed by makeContext(), and the
    // destructor does nothing without a context.
    log = std::move(audio->log_);
    clips = std::move(audio->clips_);
  }
  const std::string what =
      device.empty() ? "no sound device" : "sound device \"" + device + "\" not available";
  if (log) log("audio: " + what + "; the game runs without sound (null output)");
  auto audio = openLoopback(std::move(clips), std::move(log));
  if (audio) audio->silent_ = true;
  return audio;
}

std::unique_ptr<OpenAlAudio> OpenAlAudio::openLoopback(ClipLookup clips, LogSink log, int rate) {
#if !VELMORA_AL_LOOPBACK
  (void)clips;
  (void)rate;
  if (log) log("audio: OpenAL has no loopback device; no sound");
  return nullptr;
#else
  auto openDevice = loopbackOpen();
  auto supported = renderFormatSupported();
  if (!openDevice || !supported || !renderSamples()) {
    if (log) log("audio: OpenAL has no loopback device; no sound");
    return nullptr;
  }
  ALCdevice* dev = openDevice(nullptr);
  // The format has to be confirmed before the context is made, since render() writes stereo floats
  // straight into the caller's memory.
  if (!dev || !supported(dev, rate, ALC_STEREO_SOFT, ALC_FLOAT_SOFT)) {
    if (dev) alcCloseDevice(dev);
    if (log) log("audio: OpenAL cannot render stereo float samples; no sound");
    return nullptr;
  }
  std::unique_ptr<OpenAlAudio> audio(new OpenAlAudio());
  audio->clips_ = std::move(clips);
  audio->log_ = std::move(log);
  audio->device_ = dev;
  audio->loopback_ = true;
  audio->rate_ = rate;
  // Attributes are key and value pairs. HRTF, and the limiter where the header knows it, are
  // turned off so that the rendered samples are the plain mix.
  std::vector<int> attributes = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT,
                                 ALC_FLOAT_SOFT,           ALC_FREQUENCY,   rate,
                                 ALC_HRTF_SOFT,            ALC_FALSE};
#ifdef ALC_OUTPUT_LIMITER_SOFT
  attributes.insert(attributes.end(), {ALC_OUTPUT_LIMITER_SOFT, ALC_FALSE});
#endif
  if (!audio->makeContext(std::move(attributes))) return nullptr;
  return audio;
#endif
}

// Takes over the device on failure: it is closed and device_ is cleared, so callers only drop the
// object.
bool OpenAlAudio::makeContext(std::vector<int> attributes) {
  auto* dev = static_cast<ALCdevice*>(device_);
#if VELMORA_AL_LOOPBACK
  // OpenAL Soft gives each of its voices (256, however few sources are asked for) room for two
  // effect sends unless told otherwise; the game plays no effects, so its contexts ask for none.
  // (The browser's OpenAL is not OpenAL Soft: it is given no attributes.)
  attributes.insert(attributes.end(), {ALC_MAX_AUXILIARY_SENDS, 0});
#endif
  // The zero ends the list. With no attributes at all the vector holds just this zero, its size is
  // 1, and a null pointer is passed instead.
  attributes.push_back(0);
  ALCcontext* ctx = alcCreateContext(dev, attributes.size() > 1 ? attributes.data() : nullptr);
  if (!ctx || alcMakeContextCurrent(ctx) == ALC_FALSE) {
    if (ctx) alcDestroyContext(ctx);
    alcCloseDevice(dev);
    device_ = nullptr;
    return false;
  }
  context_ = ctx;
  // Sounds are heard as they are: no distance attenuation, sources at the listener.
  alDistanceModel(AL_NONE);
  return true;
}

OpenAlAudio::~OpenAlAudio() {
  // No context means makeContext() failed and has closed the device already.
  if (!context_) return;
  alcMakeContextCurrent(static_cast<ALCcontext*>(context_));
  // Sources go before buffers, because OpenAL refuses to delete a buffer that is still attached to
  // a source.
  for (auto& [id, s] : slots_) alDeleteSources(1, &s.main);
  for (auto& [id, stream] : playingStreams_)
    alDeleteBuffers(static_cast<ALsizei>(stream.buffers.size()), stream.buffers.data());
  if (!oneShots_.empty()) alDeleteSources(static_cast<ALsizei>(oneShots_.size()), oneShots_.data());
  for (auto& [id, b] : buffers_) alDeleteBuffers(1, &b);
  // A context must not be current when it is destroyed, and the device can be closed only after
  // its contexts are gone.
  alcMakeContextCurrent(nullptr);
  alcDestroyContext(static_cast<ALCcontext*>(context_));
  alcCloseDevice(static_cast<ALCdevice*>(device_));
}

unsigned OpenAlAudio::buffer(platform::AudioClip clip) {
  if (!clip) return 0;
  auto it = buffers_.find(clip.id);
  if (it != buffers_.end()) return it->second;
  const Sound* sound = clips_ ? clips_(clip) : nullptr;
  unsigned id = 0;
  if (sound && sound->channels > 0 && sound->sampleRate > 0 && !sound->samples.empty()) {
    alGenBuffers(1, &id);
    upload(id, sound->samples.data(), sound->frames(), sound->channels, sound->sampleRate);
  }
  // A clip without usable sound is remembered as 0, so later plays stay silent without asking the
  // lookup again.
  buffers_[clip.id] = id;
  return id;
}

OpenAlAudio::Slot& OpenAlAudio::slot(std::uint32_t source) {
  auto it = slots_.find(source);
  if (it != slots_.end()) return it->second;
  Slot s;
  alGenSources(1, &s.main);
  alSourcei(s.main, AL_SOURCE_RELATIVE, AL_TRUE);
  alSource3f(s.main, AL_POSITION, 0, 0, 0);
  // References into an unordered_map survive later insertions, so play() can keep this one while
  // other entries are added.
  return slots_[source] = s;
}

void OpenAlAudio::apply(unsigned alSource, const AudioSourceState& state, bool loop) {
  alSourcef(alSource, AL_GAIN, std::clamp(state.volume, 0.0f, 1.0f));
  // OpenAL takes pitches in (0, inf); a pitch of 0 or below is heard as the slowest it plays.
  alSourcef(alSource, AL_PITCH, std::max(state.pitch, 0.01f));
  alSourcei(alSource, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
}

// The last piece can carry frames and also mark the stream as ended: it is still queued, and the
// next call returns false.
bool OpenAlAudio::fill(Stream& stream, unsigned buffer) {
  if (stream.ended) return false;
  const StreamPiece piece =
      readStreamPiece(*stream.decoder, stream.loop, kStreamBufferFrames, chunk_, log_);
  stream.ended = piece.ended;
  if (piece.frames == 0) return false;
  upload(buffer, chunk_.data(), piece.frames, stream.decoder->channels(),
         stream.decoder->sampleRate());
  return true;
}

// True means the clip was handled here, even if it turned out silent; false sends play() on to the
// whole-clip path.
bool OpenAlAudio::playStream(Slot& s, std::uint32_t source, const AudioSourceState& state) {
  if (!streams_ || !state.clip) return false;
  std::unique_ptr<SoundStream> decoder = streams_(state.clip);
  if (!decoder) return false;
  Stream& stream = playingStreams_[source];
  stream.decoder = std::move(decoder);
  stream.loop = state.loop;
  stream.ended = false;
  stream.buffers.resize(kStreamBuffers);
  alGenBuffers(kStreamBuffers, stream.buffers.data());
  alSourcei(s.main, AL_BUFFER, 0);  // a queue cannot follow a whole clip set on the source
  for (unsigned b : stream.buffers)
    if (fill(stream, b)) alSourceQueueBuffers(s.main, 1, &b);
  s.clip = state.clip.id;
  // The queue is the loop: the source itself never loops.
  apply(s.main, state, false);
  ALint queued = 0;
  alGetSourcei(s.main, AL_BUFFERS_QUEUED, &queued);
  if (queued == 0) return true;  // nothing could be decoded: silent
  alSourcePlay(s.main);
  // Starting and then pausing leaves the source in AL_PAUSED, the state setPaused(false) looks for
  // and isPlaying() counts as playing.
  if (paused_) {
    alSourcePause(s.main);
    pausedByUs_.push_back(s.main);
  }
  return true;
}

void OpenAlAudio::service(unsigned alSource, Stream& stream) {
  ALint processed = 0;
  alGetSourcei(alSource, AL_BUFFERS_PROCESSED, &processed);
  // A buffer that gets no new data stays out of the queue but remains in stream.buffers, so
  // endStream() still deletes it.
  for (; processed > 0; --processed) {
    unsigned b = 0;
    alSourceUnqueueBuffers(alSource, 1, &b);
    if (fill(stream, b)) alSourceQueueBuffers(alSource, 1, &b);
  }
  // Starved (every queued buffer played before this refill): it goes on where it stopped.
  ALint st = 0, queued = 0;
  alGetSourcei(alSource, AL_SOURCE_STATE, &st);
  alGetSourcei(alSource, AL_BUFFERS_QUEUED, &queued);
  if (st == AL_STOPPED && queued > 0 && !paused_) alSourcePlay(alSource);
}

void OpenAlAudio::endStream(std::uint32_t source) {
  auto it = playingStreams_.find(source);
  if (it == playingStreams_.end()) return;
  auto slotIt = slots_.find(source);
  if (slotIt != slots_.end()) {
    // The order matters: the queue can be detached only from a stopped source, and the buffers can
    // be deleted only once detached.
    alSourceStop(slotIt->second.main);
    alSourcei(slotIt->second.main, AL_BUFFER, 0);  // unqueues every buffer
  }
  alDeleteBuffers(static_cast<ALsizei>(it->second.buffers.size()), it->second.buffers.data());
  playingStreams_.erase(it);
}

void OpenAlAudio::play(std::uint32_t source, const AudioSourceState& state) {
  Slot& s = slot(source);
  alSourceStop(s.main);
  // The old stream's buffers must be gone before playStream() reuses the map entry and overwrites
  // its buffer names.
  endStream(source);
  if (playStream(s, source, state)) return;
  const unsigned b = buffer(state.clip);
  // Buffer 0 detaches the previous clip, so a source given a clip without sound does not keep the
  // old one.
  alSourcei(s.main, AL_BUFFER, static_cast<ALint>(b));
  s.clip = state.clip.id;
  apply(s.main, state, state.loop);
  if (b == 0) return;
  alSourcePlay(s.main);
  if (paused_) {
    alSourcePause(s.main);
    pausedByUs_.push_back(s.main);
  }
}

void OpenAlAudio::stop(std::uint32_t source) {
  auto it = slots_.find(source);
  if (it == slots_.end()) return;
  alSourceStop(it->second.main);
  endStream(source);
  pausedByUs_.erase(std::remove(pausedByUs_.begin(), pausedByUs_.end(), it->second.main),
                    pausedByUs_.end());
}

unsigned OpenAlAudio::freeOneShotSource() {
  for (unsigned s : oneShots_) {
    ALint st = 0;
    alGetSourcei(s, AL_SOURCE_STATE, &st);
    // Paused sources count as busy, since they still have sound to finish after the pause.
    if (st != AL_PLAYING && st != AL_PAUSED) return s;
  }
  if (oneShots_.size() >= kMaxOneShots) return 0;
  unsigned s = 0;
  alGenSources(1, &s);
  if (alGetError() != AL_NO_ERROR || s == 0) return 0;
  alSourcei(s, AL_SOURCE_RELATIVE, AL_TRUE);
  alSource3f(s, AL_POSITION, 0, 0, 0);
  oneShots_.push_back(s);
  return s;
}

// The scene source id is ignored, so stopping, updating or releasing that source does not touch
// its one-shots. They go through buffer() whole, even for clips that play() would stream.
void OpenAlAudio::playOneShot(std::uint32_t, platform::AudioClip clip,
                              const AudioSourceState& state) {
  const unsigned b = buffer(clip);
  if (b == 0) return;
  const unsigned s = freeOneShotSource();
  if (s == 0) return;
  alSourceStop(s);
  alSourcei(s, AL_BUFFER, static_cast<ALint>(b));
  apply(s, state, false);
  alSourcePlay(s);
  if (paused_) {
    alSourcePause(s);
    pausedByUs_.push_back(s);
  }
}

void OpenAlAudio::update(std::uint32_t source, const AudioSourceState& state) {
  auto it = slots_.find(source);
  if (it == slots_.end()) return;
  auto stream = playingStreams_.find(source);
  // The decoder sees the new flag at the next refill; pieces already queued play as they are.
  if (stream != playingStreams_.end()) stream->second.loop = state.loop;
  apply(it->second.main, state, stream == playingStreams_.end() && state.loop);
}

bool OpenAlAudio::isPlaying(std::uint32_t source) const {
  auto it = slots_.find(source);
  if (it == slots_.end()) return false;
  // A stream with more to decode is playing even while starved for a moment.
  auto stream = playingStreams_.find(source);
  if (stream != playingStreams_.end() && !stream->second.ended) return true;
  ALint st = 0;
  alGetSourcei(it->second.main, AL_SOURCE_STATE, &st);
  // A source held by the pause still counts as playing: it goes on when the game does.
  return st == AL_PLAYING || st == AL_PAUSED;
}

void OpenAlAudio::setPaused(bool paused) {
  // A repeated pause must not get through: it would clear the list, find nothing playing, and
  // leave the held sources with no one to resume them.
  if (paused == paused_) return;
  paused_ = paused;
  if (paused) {
    pausedByUs_.clear();
    auto hold = [&](unsigned s) {
      ALint st = 0;
      alGetSourcei(s, AL_SOURCE_STATE, &st);
      if (st == AL_PLAYING) {
        alSourcePause(s);
        pausedByUs_.push_back(s);
      }
    };
    for (auto& [id, s] : slots_) hold(s.main);
    for (unsigned s : oneShots_) hold(s);
  } else {
    for (unsigned s : pausedByUs_) {
      ALint st = 0;
      alGetSourcei(s, AL_SOURCE_STATE, &st);
      // The state is checked again because an entry may be out of date or listed twice, as when
      // play() restarts a held source during the pause. The second entry then finds it playing and
      // skips it.
      if (st == AL_PAUSED) alSourcePlay(s);
    }
    pausedByUs_.clear();
  }
}

void OpenAlAudio::advance(float dt) {
  // Refilling comes before the silent mix, so that mix draws on fresh pieces.
  for (auto& [source, stream] : playingStreams_) {
    auto it = slots_.find(source);
    if (it != slots_.end()) service(it->second.main, stream);
  }
  if (silent_)
    silentOutput_.advance(dt, rate_, [&](float* out, int frames) { render(out, frames); });
}

void OpenAlAudio::release(std::uint32_t source) {
  auto it = slots_.find(source);
  if (it == slots_.end()) return;
  alSourceStop(it->second.main);
  // This needs the slot still in the map to detach the buffers, so the erase comes last.
  endStream(source);
  // OpenAL may give the deleted name to a new source, which a leftover entry would then refer to.
  pausedByUs_.erase(std::remove(pausedByUs_.begin(), pausedByUs_.end(), it->second.main),
                    pausedByUs_.end());
  alDeleteSources(1, &it->second.main);
  slots_.erase(it);
}

void OpenAlAudio::render(float* out, int frames) {
#if VELMORA_AL_LOOPBACK
  // On a real device this leaves out untouched, as the device does its own mixing.
  if (!loopback_ || frames <= 0) return;
  static const auto renderFn = renderSamples();
  if (renderFn) renderFn(static_cast<ALCdevice*>(device_), out, frames);
#else
  (void)out;
  (void)frames;
#endif
}

}  // namespace velmora::engine
