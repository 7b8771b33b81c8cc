/*
 * Keeps voices in a map by id and adds them together into one stereo buffer. A whole-clip voice
 * reads samples it shares with others, a queued voice reads its own pending buffer, and both go
 * through mixVoice, which resamples from a fractional position. Being in the map is what counts as
 * playing: mix erases a voice once mixVoice reports its end. A queued voice is opened with
 * startQueued and fed by queue, and it stays in the map when it runs dry until finishQueue or stop
 * is called.
 */
#include "engine/audio/software_mixer.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace velmora::engine {

namespace {

// A mono voice is heard at this gain on each speaker: the level a centred source had through
// OpenAL, so the game sounds as loud on the desktop as in the browser, mono beside stereo.
constexpr float kCentreGain = 0.595f;
// A queued voice drops the frames it has played once this many have gathered.
constexpr std::size_t kDropFrames = 4096;

}  // namespace

SoftwareMixer::SoftwareMixer(int rate) : rate_(std::max(rate, 1)) {}

SoftwareMixer::Voice SoftwareMixer::add(int channels, int sampleRate, float volume, float pitch,
                                        std::shared_ptr<const Sound> clip, bool loop) {
  // Refusing other channel counts here lets mixVoice treat anything that is not mono as left and
  // right, and lets the frame counts divide by channels.
  if (channels < 1 || channels > 2 || sampleRate <= 0) return 0;
  VoiceState v;
  v.channels = channels;
  v.sampleRate = sampleRate;
  v.clip = std::move(clip);
  v.volume = volume;
  v.pitch = pitch;
  v.loop = loop;
  const Voice id = next_++;
  voices_.emplace(id, std::move(v));
  return id;
}

SoftwareMixer::Voice SoftwareMixer::start(std::shared_ptr<const Sound> clip, float volume,
                                          float pitch, bool loop) {
  if (!clip || clip->frames() == 0) return 0;
  // Read before the call below, because arguments may be evaluated in any order and the move could
  // already have emptied clip.
  const int channels = clip->channels, rate = clip->sampleRate;
  return add(channels, rate, volume, pitch, std::move(clip), loop);
}

SoftwareMixer::Voice SoftwareMixer::startQueued(int channels, int sampleRate, float volume,
                                                float pitch) {
  return add(channels, sampleRate, volume, pitch, nullptr, false);
}

void SoftwareMixer::queue(Voice voice, const std::int16_t* samples, std::size_t frames) {
  auto it = voices_.find(voice);
  if (it == voices_.end() || it->second.clip || it->second.finished || frames == 0) return;
  VoiceState& v = it->second;
  const auto ch = static_cast<std::size_t>(v.channels);
  const auto played = static_cast<std::size_t>(v.position);
  if (played >= kDropFrames) {
    v.pending.erase(v.pending.begin(),
                    v.pending.begin() + static_cast<std::ptrdiff_t>(played * ch));
    v.position -= static_cast<double>(played);
  }
  v.pending.insert(v.pending.end(), samples, samples + frames * ch);
}

std::size_t SoftwareMixer::queuedFrames(Voice voice) const {
  auto it = voices_.find(voice);
  if (it == voices_.end() || it->second.clip) return 0;
  const VoiceState& v = it->second;
  const std::size_t held = v.pending.size() / static_cast<std::size_t>(v.channels);
  const auto played = static_cast<std::size_t>(v.position);
  // With a step above 1 the position can pass the last held frame, and the unsigned subtraction
  // would then wrap round to a huge count.
  return held > played ? held - played : 0;
}

void SoftwareMixer::finishQueue(Voice voice) {
  auto it = voices_.find(voice);
  // Has no effect on a whole clip, since mixVoice looks at this flag only for queued voices.
  if (it != voices_.end()) it->second.finished = true;
}

void SoftwareMixer::set(Voice voice, float volume, float pitch, bool loop) {
  auto it = voices_.find(voice);
  if (it == voices_.end()) return;
  it->second.volume = volume;
  it->second.pitch = pitch;
  it->second.loop = loop;
}

void SoftwareMixer::stop(Voice voice) { voices_.erase(voice); }

bool SoftwareMixer::playing(Voice voice) const { return voice != 0 && voices_.count(voice) > 0; }

bool SoftwareMixer::mixVoice(VoiceState& v, float* out, int frames) const {
  const std::int16_t* s = v.clip ? v.clip->samples.data() : v.pending.data();
  const auto ch = static_cast<std::size_t>(v.channels);
  const std::size_t held = (v.clip ? v.clip->samples.size() : v.pending.size()) / ch;
  const bool wraps = v.clip && v.loop;
  const bool waits = !v.clip && !v.finished;  // a queued voice that may get more
  // Pitches of 0 or below are heard as the slowest a voice plays.
  const double step =
      static_cast<double>(v.sampleRate) / rate_ * static_cast<double>(std::max(v.pitch, 0.01f));
  const float gain = std::clamp(v.volume, 0.0f, 1.0f) / 32768.0f;
  for (int i = 0; i < frames; ++i) {
    auto f = static_cast<std::size_t>(v.position);
    if (f >= held) {
      if (!wraps) return waits;
      // The remainder keeps the fraction, so the loop stays in time: with 1000 frames held,
      // position 1000.5 becomes 0.5, not 0.
      v.position = std::fmod(v.position, static_cast<double>(held));
      f = std::min(static_cast<std::size_t>(v.position), held - 1);
    }
    std::size_t next = f + 1;
    if (next >= held) {
      if (wraps) {
        // The last frame blends into the first, so the seam of a loop is interpolated like the
        // rest of the clip.
        next = 0;
      } else if (waits) {
        // The position has not moved for this output frame, so the next mix resumes here and can
        // blend with whatever has been queued by then.
        return true;  // the frame after this one has not come yet: wait for it here
      } else {
        // Nothing follows the last frame of a voice that is ending, so it is blended with itself
        // and keeps its level.
        next = f;
      }
    }
    const auto frac = static_cast<float>(v.position - static_cast<double>(f));
    const std::int16_t* a = s + f * ch;
    const std::int16_t* b = s + next * ch;
    // Linear blend by the fraction: samples 100 and 200 at 0.25 give 125 before the gain.
    const float first = (static_cast<float>(a[0]) + (b[0] - a[0]) * frac) * gain;
    if (ch == 1) {
      out[2 * i] += first * kCentreGain;
      out[2 * i + 1] += first * kCentreGain;
    } else {
      out[2 * i] += first;
      out[2 * i + 1] += (static_cast<float>(a[1]) + (b[1] - a[1]) * frac) * gain;
    }
    v.position += step;
  }
  return true;
}

void SoftwareMixer::mix(float* out, int frames) {
  if (frames <= 0) return;
  // Cleared before the pause check because mixVoice adds to what is there, and a paused mixer
  // still has to hand back silence.
  std::fill(out, out + 2 * static_cast<std::size_t>(frames), 0.0f);
  if (paused_) return;
  for (auto it = voices_.begin(); it != voices_.end();) {
    if (mixVoice(it->second, out, frames))
      ++it;
    else
      it = voices_.erase(it);
  }
}

}  // namespace velmora::engine
