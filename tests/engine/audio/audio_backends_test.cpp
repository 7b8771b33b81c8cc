// The same behaviours asked of both audio backends: OpenAL (the browser's) and the game's own
// mixer through SDL (the desktop's), each rendering to memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>

#include "engine/assets/sound.hpp"
#include "engine/audio/openal_audio.hpp"
#include "engine/audio/sdl_audio.hpp"
#include "support/memory_stream.hpp"

namespace velmora::engine {
namespace {

// Clips are generated and output is rendered at this one rate, so at pitch 1 a clip sample matches
// an output frame, and a time in seconds times kRate is an index into the rendered samples.
constexpr int kRate = 44100;

// Makes a mono 16-bit clip. The lengths used in these tests hold whole numbers of cycles, such as
// 44 for 440 Hz over 0.1 s, so a loop joins without a jump that would disturb the measured
// frequency.
Sound sine(float hz, float seconds, float amplitude = 0.5f) {
  Sound s;
  s.channels = 1;
  s.sampleRate = kRate;
  const int n = static_cast<int>(seconds * kRate);
  for (int i = 0; i < n; ++i)
    s.samples.push_back(static_cast<std::int16_t>(
        std::lround(amplitude * 32767.0 * std::sin(2.0 * M_PI * hz * i / kRate))));
  return s;
}

// Holds the samples of one channel, with measurements over index ranges. The ranges are not
// checked against the size, so callers must keep the upper end within what was rendered.
struct Rendered {
  std::vector<float> left;
  // Root mean square of samples [from, to).
  double rms(std::size_t from, std::size_t to) const {
    double sum = 0;
    for (std::size_t i = from; i < to; ++i) sum += double(left[i]) * left[i];
    // An empty range gives 0 rather than a division by zero.
    return to > from ? std::sqrt(sum / double(to - from)) : 0;
  }
  // Frequency from upward zero crossings in [from, to).
  double frequency(std::size_t from, std::size_t to) const {
    int crossings = 0;
    std::size_t first = 0, last = 0;
    for (std::size_t i = from + 1; i < to; ++i)
      if (left[i - 1] < 0 && left[i] >= 0) {
        if (crossings == 0) first = i;
        last = i;
        ++crossings;
      }
    // n crossings enclose n - 1 periods. Crossings at 100, 200 and 300 give 2 * 44100 / 200 = 441
    // Hz. With fewer than two crossings, as in silence, there is no period to measure and the
    // result is 0.
    return crossings > 1 ? (crossings - 1) * double(kRate) / double(last - first) : 0;
  }
};

// How each backend is opened to memory and to a device.
struct OpenAlKind {
  using Backend = OpenAlAudio;
  static std::unique_ptr<Backend> toMemory(AudioClipLookup clips, AudioLogSink log) {
    return OpenAlAudio::openLoopback(std::move(clips), std::move(log), kRate);
  }
};
// Offers the same two names as OpenAlKind, Backend and toMemory, which is all the typed tests need
// to run unchanged on either backend.
struct SdlKind {
  using Backend = SdlAudio;
  static std::unique_ptr<Backend> toMemory(AudioClipLookup clips, AudioLogSink log) {
    return SdlAudio::openToMemory(std::move(clips), std::move(log), kRate);
  }
};

// Shared fixture: a backend that renders to memory, with a clip lookup and a log sink that both
// point back into the fixture. No device clock runs here; sound moves on as the tests ask for
// frames.
template <class Kind>
class AudioBackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clips_[1] = sine(440, 1.0f);
    clips_[2] = sine(440, 0.1f);
    clips_[3] = sine(1000, 0.05f);
    audio_ = Kind::toMemory(
        [this](platform::AudioClip c) -> const Sound* {
          // The lookup searches the map at the time of the call, so clips a test adds after SetUp
          // are found too. Map elements keep their addresses when others are added, so pointers
          // already handed out stay valid.
          auto it = clips_.find(c.id);
          return it == clips_.end() ? nullptr : &it->second;
        },
        [this](std::string_view line) { log_.emplace_back(line); });
    // A skip ends only this SetUp. A derived SetUp carries on after calling it and has to check
    // audio_ itself.
    if (!audio_) GTEST_SKIP() << "this backend cannot render to memory here";
  }

  Rendered render(double seconds) {
    const int frames = static_cast<int>(seconds * kRate);
    std::vector<float> stereo(static_cast<std::size_t>(frames) * 2);
    audio_->render(stereo.data(), frames);
    Rendered r;
    // The output is interleaved, left then right, so even positions are the left channel. The
    // right one is dropped, which is enough for tests that do not ask about sides.
    for (int i = 0; i < frames; ++i) r.left.push_back(stereo[static_cast<std::size_t>(i) * 2]);
    return r;
  }

  static AudioSourceState state(std::uint32_t clip, float volume, float pitch, bool loop) {
    AudioSourceState s;
    s.clip = platform::AudioClip{clip};
    s.volume = volume;
    s.pitch = pitch;
    s.loop = loop;
    return s;
  }

  std::map<std::uint32_t, Sound> clips_;
  std::unique_ptr<typename Kind::Backend> audio_;
  std::vector<std::string> log_;
};

using Kinds = ::testing::Types<OpenAlKind, SdlKind>;
// Names the backend in each test's name.
struct KindName {
  template <class Kind>
  static std::string GetName(int) {
    // The suites list exactly two kinds, so whatever is not OpenAL is named Sdl. A third kind
    // would need its own branch to get a distinct name.
    return std::is_same_v<Kind, OpenAlKind> ? "OpenAl" : "Sdl";
  }
};
TYPED_TEST_SUITE(AudioBackendTest, Kinds, KindName);

TYPED_TEST(AudioBackendTest, GainAndPitchScaleAmplitudeAndFrequency) {
  this->audio_->play(1, this->state(1, 1.0f, 1.0f, false));
  const Rendered reference = this->render(0.3);
  this->audio_->stop(1);
  // Renders a little after the stop so that any tail of the first sound is not mixed into the
  // second measurement.
  this->render(0.05);

  this->audio_->play(1, this->state(1, 0.5f, 1.5f, false));
  const Rendered shifted = this->render(0.3);
  // Measures from 0.05 s to 0.25 s, away from the start and the end of the 0.3 s rendered. At
  // pitch 1.5 the one-second clip lasts about 0.67 s, so it is still sounding here and in the 0.1
  // s rendered later.
  const std::size_t from = kRate / 20, to = kRate / 4;
  EXPECT_NEAR(reference.frequency(from, to), 440.0, 4.0);
  EXPECT_NEAR(shifted.frequency(from, to), 660.0, 6.0);
  const double ratio = shifted.rms(from, to) / reference.rms(from, to);
  EXPECT_NEAR(ratio, 0.5, 0.03);
  // A floor under the reference level, so that the ratios cannot be satisfied by near silence.
  EXPECT_GT(reference.rms(from, to), 0.1);

  // A change of volume applies to what is playing.
  this->audio_->update(1, this->state(1, 0.25f, 1.5f, false));
  // The window starts 20 ms in, leaving a backend room to glide to the new volume. Pitch stays at
  // 1.5, so the level is the one thing that changes.
  const Rendered quieter = this->render(0.1);
  EXPECT_NEAR(quieter.rms(kRate / 50, kRate / 10) / reference.rms(from, to), 0.25, 0.03);
}

// Both builds sound alike: a mono clip on both speakers at the level of a centred source, a
// stereo clip's left channel on the left only, a clip of more channels as their mean in mono.
TYPED_TEST(AudioBackendTest, MonoIsCentredAndStereoKeepsItsSides) {
  Sound& stereo = this->clips_[4];
  stereo.channels = 2;
  stereo.sampleRate = kRate;
  for (std::int16_t v : this->clips_[1].samples)
    stereo.samples.insert(stereo.samples.end(), {v, 0});
  Sound& three = this->clips_[5];
  three.channels = 3;
  three.sampleRate = kRate;
  // The channels hold v, v / 2 and 0, whose mean is v / 2. This clip should therefore come out as
  // clip 1 does at half the level.
  for (std::int16_t v : this->clips_[1].samples)
    three.samples.insert(three.samples.end(), {v, static_cast<std::int16_t>(v / 2), 0});
  const double input = 0.5 / std::sqrt(2.0);  // the sine's own root mean square
  const std::size_t from = kRate / 20, to = kRate / 4;
  for (std::uint32_t clip : {1u, 4u, 5u}) {
    this->audio_->play(1, this->state(clip, 1.0f, 1.0f, false));
    // A quarter of a second is 11025 frames, exactly the end of the measured window; shortening it
    // would make rms read past the samples. The backend is called directly because the fixture's
    // render keeps only the left channel.
    const int frames = kRate / 4;
    std::vector<float> out(static_cast<std::size_t>(frames) * 2);
    this->audio_->render(out.data(), frames);
    this->audio_->stop(1);
    Rendered left, right;
    for (int i = 0; i < frames; ++i) {
      left.left.push_back(out[static_cast<std::size_t>(i) * 2]);
      // The right channel is stored in the field named left so that the same rms can measure it.
      right.left.push_back(out[static_cast<std::size_t>(i) * 2 + 1]);
    }
    // Levels are relative to the clip's own, so 1.0 means passed through unchanged. Clip 5 is
    // expected at 0.595 * 0.5, about 0.3, on both sides.
    const double l = left.rms(from, to) / input, r = right.rms(from, to) / input;
    if (clip != 4) {
      EXPECT_NEAR(l, clip == 1 ? 0.595 : 0.595 * 0.5, 0.03) << "clip " << clip;
      EXPECT_NEAR(r, l, 0.01) << "clip " << clip;
    } else {
      // A stereo clip is not lowered as a mono one is: its left channel arrives at full level and
      // its silent right channel stays silent.
      EXPECT_NEAR(l, 1.0, 0.03);
      EXPECT_LT(r, 0.01);
    }
  }
}

TYPED_TEST(AudioBackendTest, LoopingSourceKeepsPlayingAndPlainOneEnds) {
  this->audio_->play(1, this->state(2, 1.0f, 1.0f, true));  // 0.1 s clip, looping
  this->audio_->play(2,
                     this->state(2, 1.0f, 1.0f, false));  // the same clip once, on another source
  EXPECT_TRUE(this->audio_->isPlaying(1));
  EXPECT_TRUE(this->audio_->isPlaying(2));
  // Twice the clip's length: the plain source has ended well before, while the looping one has
  // gone round.
  this->render(0.2);
  EXPECT_TRUE(this->audio_->isPlaying(1));
  EXPECT_FALSE(this->audio_->isPlaying(2));
  // Stopping a source whose clip has already ended must be harmless, and must not touch the loop
  // on source 1.
  this->audio_->stop(2);
  const Rendered later = this->render(0.3);
  EXPECT_TRUE(this->audio_->isPlaying(1));
  // Measured over three more rounds of the 0.1 s clip, so a gap or jump at a join would shift the
  // frequency. The level check that follows looks at the last 50 ms, to show that the loop has not
  // faded.
  EXPECT_NEAR(later.frequency(0, later.left.size()), 440.0, 5.0);
  EXPECT_GT(later.rms(later.left.size() - kRate / 20, later.left.size()), 0.1);
  this->audio_->stop(1);
  EXPECT_FALSE(this->audio_->isPlaying(1));
}

TYPED_TEST(AudioBackendTest, OneShotDoesNotStopTheSourcesClip) {
  this->audio_->play(1, this->state(1, 0.5f, 1.0f, false));
  this->render(0.05);
  // The clip argument says what the one-shot plays; the state still names clip 1, the source's
  // own. Clip 3 is a 1000 Hz tone, so anything left of it would upset the 440 Hz measured
  // afterwards.
  this->audio_->playOneShot(1, platform::AudioClip{3}, this->state(1, 0.5f, 1.0f, false));
  EXPECT_TRUE(this->audio_->isPlaying(1));
  this->render(0.1);  // the 0.05 s one-shot has played out
  EXPECT_TRUE(this->audio_->isPlaying(1));
  const Rendered after = this->render(0.2);
  EXPECT_NEAR(after.frequency(0, after.left.size()), 440.0, 5.0);
  // Stopping the source leaves a one-shot that is still playing alone.
  this->audio_->playOneShot(1, platform::AudioClip{1}, this->state(1, 0.5f, 2.0f, false));
  // About 0.35 s of the one-second clip has played, so the stop is what ends it. isPlaying speaks
  // for the source's own clip and turns false while the one-shot is still heard.
  this->audio_->stop(1);
  EXPECT_FALSE(this->audio_->isPlaying(1));
  const Rendered oneShotOnly = this->render(0.2);
  // The one-shot is the 440 Hz clip at pitch 2, so 880 Hz. It lasts 0.5 s and still fills the 0.2
  // s rendered.
  EXPECT_NEAR(oneShotOnly.frequency(kRate / 50, oneShotOnly.left.size()), 880.0, 8.0);
}

TYPED_TEST(AudioBackendTest, PauseHoldsEverythingAndResumes) {
  this->audio_->play(1, this->state(1, 1.0f, 1.0f, true));
  this->render(0.05);
  this->audio_->setPaused(true);
  const Rendered paused = this->render(0.1);
  // The first 10 ms are left out, so a backend may fade into the pause instead of cutting off at
  // once.
  EXPECT_LT(paused.rms(kRate / 100, paused.left.size()), 1e-3);
  EXPECT_TRUE(this->audio_->isPlaying(1));  // it goes on when the game does
  this->audio_->setPaused(false);
  const Rendered resumed = this->render(0.1);
  EXPECT_GT(resumed.rms(kRate / 100, resumed.left.size()), 0.1);
}

TYPED_TEST(AudioBackendTest, MissingClipPlaysNothingWithoutFailing) {
  this->audio_->play(1, this->state(99, 1.0f, 1.0f, false));
  EXPECT_FALSE(this->audio_->isPlaying(1));
  // The one-shot path is tried as well, with a default clip handle that the lookup does not know.
  this->audio_->playOneShot(1, platform::AudioClip{}, this->state(0, 1.0f, 1.0f, false));
  EXPECT_LT(this->render(0.05).rms(0, kRate / 20), 1e-4);
  // Releasing a source that never started a clip must work too.
  this->audio_->release(1);
  EXPECT_FALSE(this->audio_->isPlaying(1));
}

// Clip 1 (a second of 440 Hz) played whole, clip 11 the same samples streamed, clip 12 streamed
// with a decoder that fails a quarter of a second in.
template <class Kind>
class AudioStreamTest : public AudioBackendTest<Kind> {
 protected:
  using AudioBackendTest<Kind>::audio_;
  using AudioBackendTest<Kind>::clips_;
  using AudioBackendTest<Kind>::render;
  void SetUp() override {
    AudioBackendTest<Kind>::SetUp();
    // The base SetUp may have skipped because there is no backend; without this return the next
    // call would go through a null pointer.
    if (!audio_) return;
    clips_[11] = clips_[1];
    // Clip 1 gets no stream and so is played whole through the clip lookup. Clip 12 is absent from
    // clips_, so its sound can come only from its stream, which fails after 11025 frames.
    audio_->setStreams([this](platform::AudioClip c) -> std::unique_ptr<SoundStream> {
      if (c.id == 11) return std::make_unique<MemoryStream>(clips_[11], SIZE_MAX);
      if (c.id == 12) return std::make_unique<MemoryStream>(clips_[1], kRate / 4);
      return nullptr;
    });
  }
  // Plays seconds of sound a frame at a time, as the game does (advance, then the mixer).
  Rendered play(double seconds) {
    Rendered all;
    // One second is 60 rounds of 735 samples each. Streams depend on this regular advance, so the
    // streaming tests use play and not one long render.
    for (int f = 0; f < static_cast<int>(seconds * 60); ++f) {
      audio_->advance(1.0f / 60);
      const Rendered part = render(1.0 / 60);
      all.left.insert(all.left.end(), part.left.begin(), part.left.end());
    }
    return all;
  }
};

TYPED_TEST_SUITE(AudioStreamTest, Kinds, KindName);

TYPED_TEST(AudioStreamTest, AStreamedClipSoundsAsTheWholeClipDoes) {
  this->audio_->play(1, this->state(1, 1.0f, 1.0f, false));
  // 1.2 s is longer than the one-second clip, so each run covers the natural end as well as the
  // sound.
  const Rendered whole = this->play(1.2);
  EXPECT_FALSE(this->audio_->isPlaying(1));
  this->audio_->play(1, this->state(11, 1.0f, 1.0f, false));
  EXPECT_TRUE(this->audio_->isPlaying(1));
  const Rendered streamed = this->play(1.2);
  EXPECT_FALSE(this->audio_->isPlaying(1));  // the end of a streamed clip ends it
  // Must hold before the loop below, which reads both runs by the same index.
  ASSERT_EQ(whole.left.size(), streamed.left.size());
  double worst = 0;
  for (std::size_t i = 0; i < whole.left.size(); ++i)
    worst = std::max(worst, double(std::abs(whole.left[i] - streamed.left[i])));
  // Each sample must agree, so a block repeated, lost or shifted where the stream is refilled
  // fails, even where pitch and loudness would look right.
  EXPECT_LT(worst, 1e-4);
  // Two silent runs would also agree, so the streamed one must be shown to hold sound.
  EXPECT_GT(streamed.rms(kRate / 10, kRate * 9 / 10), 0.1);
}

TYPED_TEST(AudioStreamTest, ALoopingStreamGoesRoundUntilStopped) {
  this->audio_->play(1, this->state(11, 1.0f, 1.0f, true));
  const Rendered three = this->play(3.0);  // three times round the one-second clip
  EXPECT_TRUE(this->audio_->isPlaying(1));
  // The window at 0.9 s runs to 1.2 s and so spans the first join at 1.0 s; the other two lie
  // inside the second and third rounds.
  for (double at : {0.9, 1.5, 2.5})
    EXPECT_NEAR(three.frequency(std::size_t(at * kRate), std::size_t((at + 0.3) * kRate)), 440.0,
                5.0)
        << "at " << at << " s";
  this->audio_->update(
      1, this->state(11, 1.0f, 1.0f, false));  // looping off: it ends at the clip's end
  // Longer than one round, so the clip must reach its end wherever the change of looping caught
  // it.
  this->play(1.2);
  EXPECT_FALSE(this->audio_->isPlaying(1));
  this->audio_->play(1, this->state(11, 1.0f, 1.0f, true));
  this->play(0.2);
  this->audio_->stop(1);
  EXPECT_FALSE(this->audio_->isPlaying(1));
  // The stop comes in the middle of the clip, so sound already decoded must be dropped as well,
  // not played out.
  EXPECT_LT(this->play(0.2).rms(kRate / 50, kRate / 5), 1e-4);
}

TYPED_TEST(AudioStreamTest, AClipThatFailsToDecodeMidwayFallsSilentWithALogLine) {
  // Looping is on deliberately: a stream that failed must end and not be started again from the
  // beginning.
  this->audio_->play(1, this->state(12, 1.0f, 1.0f, true));
  const Rendered r = this->play(1.0);
  EXPECT_GT(r.rms(kRate / 50, kRate / 5), 0.1);  // what decoded before the fault plays
  EXPECT_LT(r.rms(kRate / 2, kRate), 1e-4);      // then silence
  EXPECT_FALSE(this->audio_->isPlaying(1));
  // Playback is advanced for about 0.75 s after the fault, some 45 rounds, and the failure must
  // still be logged once and not on each of them.
  ASSERT_EQ(this->log_.size(), 1u);
  EXPECT_NE(this->log_[0].find("bad page"), std::string::npos) << this->log_[0];
  // The source plays other clips afterwards.
  this->audio_->play(1, this->state(1, 1.0f, 1.0f, false));
  // A failed stream must not leave the source unusable.
  EXPECT_GT(this->play(0.3).rms(kRate / 50, kRate / 4), 0.1);
}

template <class Kind>
class AudioFallbackTest : public ::testing::Test {};
TYPED_TEST_SUITE(AudioFallbackTest, Kinds, KindName);

TYPED_TEST(AudioFallbackTest, NoDeviceGivesOneLineAndSilentPlaybackThatStillEnds) {
  std::map<std::uint32_t, Sound> clips;
  clips[1] = sine(440, 0.2f);
  std::vector<std::string> log;
  // The device name matches no real device, so opening falls back. The result must still be a
  // usable object, since the game goes on calling it.
  auto audio = TypeParam::Backend::open(
      [&](platform::AudioClip c) -> const Sound* {
        auto it = clips.find(c.id);
        return it == clips.end() ? nullptr : &it->second;
      },
      [&](std::string_view line) { log.emplace_back(line); }, "no-such-sound-device");
  ASSERT_NE(audio, nullptr);
  EXPECT_TRUE(audio->silent());
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("without sound"), std::string::npos) << log[0];
  AudioSourceState s;
  s.clip = platform::AudioClip{1};
  audio->play(7, s);
  // With no device, advance is the only clock; nothing is rendered in this test. The clip lasts
  // 0.2 s, so the source must still count as playing after the first 0.1 s.
  EXPECT_TRUE(audio->isPlaying(7));
  audio->advance(0.1f);
  EXPECT_TRUE(audio->isPlaying(7));
  audio->setPaused(true);
  audio->advance(0.5f);  // paused: no time passes for the sound
  EXPECT_TRUE(audio->isPlaying(7));
  audio->setPaused(false);
  // Unpaused time now adds up to 0.1 + 0.15 = 0.25 s, past the clip's 0.2 s. Had the paused 0.5 s
  // counted, the check before this would already have failed.
  audio->advance(0.15f);
  EXPECT_FALSE(audio->isPlaying(7));
}

}  // namespace
}  // namespace velmora::engine
