/*
 * Plays generated sine tones through an OpenAL loopback device, which hands the mixed samples back
 * to the test instead of a speaker. The tests start and stop sources, pull a stretch of output and
 * measure it: zero crossings give the pitch, root mean square the loudness. Sound time moves on
 * only as output is pulled, so the lengths rendered set the timeline. The last test has no usable
 * device and passes time in by hand.
 */
#include "engine/audio/openal_audio.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "engine/assets/sound.hpp"

namespace velmora::engine {
namespace {

constexpr int kRate = 44100;

// The phase starts at zero and the frame count is cut to a whole number. 440 Hz for 0.1 s gives
// 4410 frames, exactly 44 periods, so that clip loops without a jump.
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

struct Rendered {
  std::vector<float> left;
  // Root mean square of samples [from, to).
  double rms(std::size_t from, std::size_t to) const {
    // Needs to <= left.size(). An empty range gives 0 instead of a division by zero.
    double sum = 0;
    for (std::size_t i = from; i < to; ++i) sum += double(left[i]) * left[i];
    return to > from ? std::sqrt(sum / double(to - from)) : 0;
  }
  // Frequency from upward zero crossings in [from, to).
  double frequency(std::size_t from, std::size_t to) const {
    // N crossings enclose N - 1 periods: three of them at frames 100, 200 and 300 give 2 * 44100 /
    // 200 = 441 Hz. With fewer than two there is no whole period to measure and the result is 0.
    int crossings = 0;
    std::size_t first = 0, last = 0;
    for (std::size_t i = from + 1; i < to; ++i)
      if (left[i - 1] < 0 && left[i] >= 0) {
        if (crossings == 0) first = i;
        last = i;
        ++crossings;
      }
    return crossings > 1 ? (crossings - 1) * double(kRate) / double(last - first) : 0;
  }
};

class OpenAlAudioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clips_[1] = sine(440, 1.0f);
    clips_[2] = sine(440, 0.1f);
    clips_[3] = sine(1000, 0.05f);
    // The resolver hands out pointers into clips_, whose map nodes stay put, and answers nullptr
    // for an unknown id.
    audio_ = OpenAlAudio::openLoopback(
        [this](platform::AudioClip c) -> const Sound* {
          auto it = clips_.find(c.id);
          return it == clips_.end() ? nullptr : &it->second;
        },
        [this](std::string_view line) { log_.emplace_back(line); }, kRate);
    // Skipping in SetUp keeps the test body from running, so the tests can use audio_ without a
    // null check.
    if (!audio_) GTEST_SKIP() << "OpenAL has no loopback device here";
  }

  Rendered render(double seconds) {
    const int frames = static_cast<int>(seconds * kRate);
    std::vector<float> stereo(static_cast<std::size_t>(frames) * 2);
    audio_->render(stereo.data(), frames);
    Rendered r;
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

  // Declared before audio_ and so destroyed after it, which keeps the sounds alive as long as the
  // player.
  std::map<std::uint32_t, Sound> clips_;
  std::unique_ptr<OpenAlAudio> audio_;
  std::vector<std::string> log_;
};

TEST_F(OpenAlAudioTest, GainAndPitchScaleAmplitudeAndFrequency) {
  audio_->play(1, state(1, 1.0f, 1.0f, false));
  const Rendered reference = render(0.3);
  audio_->stop(1);
  render(0.05);

  audio_->play(1, state(1, 0.5f, 1.5f, false));
  const Rendered shifted = render(0.3);
  // Frames 2205 to 11025 leave out the first 50 ms, where the sound may still be settling, and
  // stay inside the 13230 rendered.
  const std::size_t from = kRate / 20, to = kRate / 4;
  EXPECT_NEAR(reference.frequency(from, to), 440.0, 4.0);
  EXPECT_NEAR(shifted.frequency(from, to), 660.0, 6.0);
  // A ratio cancels whatever fixed gain the mix applies to both renders.
  const double ratio = shifted.rms(from, to) / reference.rms(from, to);
  EXPECT_NEAR(ratio, 0.5, 0.03);
  EXPECT_GT(reference.rms(from, to), 0.1);

  // A change of volume applies to what is playing.
  audio_->update(1, state(1, 0.25f, 1.5f, false));
  const Rendered quieter = render(0.1);
  EXPECT_NEAR(quieter.rms(kRate / 50, kRate / 10) / reference.rms(from, to), 0.25, 0.03);
}

TEST_F(OpenAlAudioTest, LoopingSourceKeepsPlayingAndPlainOneEnds) {
  audio_->play(1, state(2, 1.0f, 1.0f, true));   // 0.1 s clip, looping
  audio_->play(2, state(2, 1.0f, 1.0f, false));  // the same clip once, on another source
  EXPECT_TRUE(audio_->isPlaying(1));
  EXPECT_TRUE(audio_->isPlaying(2));
  // Twice the clip's length: the plain source has run out, the looping one has started over.
  render(0.2);
  EXPECT_TRUE(audio_->isPlaying(1));
  EXPECT_FALSE(audio_->isPlaying(2));
  audio_->stop(2);
  const Rendered later = render(0.3);
  EXPECT_TRUE(audio_->isPlaying(1));
  EXPECT_NEAR(later.frequency(0, later.left.size()), 440.0, 5.0);
  EXPECT_GT(later.rms(later.left.size() - kRate / 20, later.left.size()), 0.1);
  audio_->stop(1);
  EXPECT_FALSE(audio_->isPlaying(1));
}

TEST_F(OpenAlAudioTest, OneShotDoesNotStopTheSourcesClip) {
  audio_->play(1, state(1, 0.5f, 1.0f, false));
  render(0.05);
  audio_->playOneShot(1, platform::AudioClip{3}, state(1, 0.5f, 1.0f, false));
  EXPECT_TRUE(audio_->isPlaying(1));
  render(0.1);  // the 0.05 s one-shot has played out
  EXPECT_TRUE(audio_->isPlaying(1));
  const Rendered after = render(0.2);
  EXPECT_NEAR(after.frequency(0, after.left.size()), 440.0, 5.0);
  // Stopping the source leaves a one-shot that is still playing alone.
  audio_->playOneShot(1, platform::AudioClip{1}, state(1, 0.5f, 2.0f, false));
  // The one-shot plays the 440 Hz clip at double pitch, so it lasts 0.5 s and is heard at 880 Hz.
  // A reading near 440 would mean the source's own clip had survived the stop.
  audio_->stop(1);
  EXPECT_FALSE(audio_->isPlaying(1));
  const Rendered oneShotOnly = render(0.2);
  EXPECT_NEAR(oneShotOnly.frequency(kRate / 50, oneShotOnly.left.size()), 880.0, 8.0);
}

TEST_F(OpenAlAudioTest, PauseHoldsEverythingAndResumes) {
  audio_->play(1, state(1, 1.0f, 1.0f, true));
  render(0.05);
  audio_->setPaused(true);
  const Rendered paused = render(0.1);
  EXPECT_LT(paused.rms(kRate / 100, paused.left.size()), 1e-3);
  EXPECT_TRUE(audio_->isPlaying(1));  // it goes on when the game does
  audio_->setPaused(false);
  const Rendered resumed = render(0.1);
  EXPECT_GT(resumed.rms(kRate / 100, resumed.left.size()), 0.1);
}

TEST_F(OpenAlAudioTest, MissingClipPlaysNothingWithoutFailing) {
  audio_->play(1, state(99, 1.0f, 1.0f, false));
  EXPECT_FALSE(audio_->isPlaying(1));
  audio_->playOneShot(1, platform::AudioClip{}, state(0, 1.0f, 1.0f, false));
  EXPECT_LT(render(0.05).rms(0, kRate / 20), 1e-4);
  audio_->release(1);
  EXPECT_FALSE(audio_->isPlaying(1));
}

TEST(OpenAlAudioFallback, NoDeviceGivesOneLineAndSilentPlaybackThatStillEnds) {
  std::map<std::uint32_t, Sound> clips;
  clips[1] = sine(440, 0.2f);
  std::vector<std::string> log;
  auto audio = OpenAlAudio::open(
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
  EXPECT_TRUE(audio->isPlaying(7));
  audio->advance(0.1f);
  EXPECT_TRUE(audio->isPlaying(7));
  audio->setPaused(true);
  audio->advance(0.5f);  // paused: no time passes for the sound
  EXPECT_TRUE(audio->isPlaying(7));
  audio->setPaused(false);
  // Unpaused time adds up to 0.1 + 0.15 = 0.25 s, past the clip's 0.2 s. Had the paused 0.5 s
  // counted, the check before this would have failed.
  audio->advance(0.15f);
  EXPECT_FALSE(audio->isPlaying(7));
}

}  // namespace
}  // namespace velmora::engine
