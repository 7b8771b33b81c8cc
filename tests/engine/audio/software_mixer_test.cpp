/*
 * Checks the mixer's resampling, looping, queueing and pausing frame by frame. The clips are ramps
 * whose sample value equals its frame number, so each output value shows which position in the
 * clip was read, fractions included. Output is scaled back to clip units before it is compared.
 * Voices are named by the non-zero number they get when started, and 0 means that none was
 * started.
 */
#include "engine/audio/software_mixer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace velmora::engine {
namespace {

// A mono clip whose frame i holds the value i (a ramp), at rate.
std::shared_ptr<Sound> ramp(int frames, int rate) {
  auto clip = std::make_shared<Sound>();
  clip->channels = 1;
  clip->sampleRate = rate;
  // Values must fit 16 bits for the ramp to hold, so a clip can have at most 32768 frames.
  for (int i = 0; i < frames; ++i) clip->samples.push_back(static_cast<std::int16_t>(i));
  return clip;
}

// The left channel of the next frames, in the clip's sample units (full volume, mono gain undone).
std::vector<double> leftOf(SoftwareMixer& mixer, int frames) {
  std::vector<float> out(static_cast<std::size_t>(frames) * 2);
  mixer.mix(out.data(), frames);
  std::vector<double> left;
  // A ramp value of 10 is mixed to 10 / 32768 * 0.595, and this turns it back into 10.
  for (int i = 0; i < frames; ++i)
    left.push_back(double(out[static_cast<std::size_t>(i) * 2]) * 32768.0 / 0.595);
  return left;
}

TEST(SoftwareMixer, AClipOfHalfTheRateIsStretchedBetweenItsFramesAndEndsOnTime) {
  SoftwareMixer mixer(44100);
  const auto voice = mixer.start(ramp(100, 22050), 1.0f, 1.0f, false);
  ASSERT_NE(voice, 0u);
  // Each output frame moves half a clip frame, so frame 5 reads 2.5 and frame 198 reads 99, the
  // last one. The position is then 99.5, still short of the end at 100.
  const std::vector<double> left = leftOf(mixer, 199);
  for (int i = 0; i < 199; ++i) ASSERT_NEAR(left[i], i / 2.0, 1e-2) << "frame " << i;
  EXPECT_TRUE(mixer.playing(voice));  // its last frame is still to be heard
  leftOf(mixer, 2);
  EXPECT_FALSE(mixer.playing(voice));
  EXPECT_EQ(mixer.voiceCount(), 0u);
}

TEST(SoftwareMixer, ALoopingClipGoesFromItsLastFrameBackToItsFirst) {
  SoftwareMixer mixer(22050);
  const auto voice = mixer.start(ramp(10, 22050), 1.0f, 1.5f, true);
  const std::vector<double> left = leftOf(mixer, 20);
  // Frame i reads the clip at 1.5 i, modulo its 10 frames; between frames 9 and 0 it blends.
  for (int i = 0; i < 20; ++i) {
    const double at = std::fmod(1.5 * i, 10.0);
    // Frame 13 reads at 19.5, which wraps to 9.5: halfway from value 9 back to value 0, hence 4.5.
    const double expected = at < 9 ? at : 9.0 * (1.0 - (at - 9.0));
    EXPECT_NEAR(left[i], expected, 1e-2) << "frame " << i;
  }
  EXPECT_TRUE(mixer.playing(voice));
}

TEST(SoftwareMixer, AQueuedVoiceWaitsSilentlyWhenStarvedAndLosesNothing) {
  SoftwareMixer mixer(22050);
  const auto voice = mixer.startQueued(1, 22050, 1.0f, 1.0f);
  const auto clip = ramp(9000, 22050);
  mixer.queue(voice, clip->samples.data(), 5000);
  std::vector<double> heard = leftOf(mixer, 6000);  // 1000 frames more than it holds
  EXPECT_TRUE(mixer.playing(voice));
  // Silence starts at 4999, not 5000: the last queued frame has no successor to blend towards, so
  // it is held back until more arrives.
  for (int i = 4999; i < 6000; ++i) EXPECT_EQ(heard[i], 0.0) << "starved frame " << i;
  mixer.queue(voice, clip->samples.data() + 5000, 4000);
  // Marks the end of the data, so that the final frame is played out and the voice ends instead of
  // waiting for more.
  mixer.finishQueue(voice);
  EXPECT_EQ(mixer.queuedFrames(voice), 4001u);  // its last frame before the gap waited too
  const std::vector<double> rest = leftOf(mixer, 4010);
  // Cuts off the starved silence, so the two stretches must join into one unbroken ramp with no
  // frame lost or doubled.
  heard.resize(4999);
  heard.insert(heard.end(), rest.begin(), rest.end());
  for (int i = 0; i < 9000; ++i) ASSERT_NEAR(heard[i], i, 1e-2) << "frame " << i;
  EXPECT_FALSE(mixer.playing(voice));
}

TEST(SoftwareMixer, PauseHoldsVoicesAndVolumeAndPitchApplyAtOnce) {
  SoftwareMixer mixer(22050);
  const auto voice = mixer.start(ramp(1000, 22050), 1.0f, 1.0f, false);
  leftOf(mixer, 10);
  mixer.setPaused(true);
  for (double v : leftOf(mixer, 50)) EXPECT_EQ(v, 0.0);
  mixer.setPaused(false);
  mixer.set(voice, 0.5f, 2.0f, false);
  // Playback goes on from position 10, reading 10, 12 and 14 at half volume: 5, 6 and 7. Had the
  // pause moved it, the values would start near 30.
  const std::vector<double> left = leftOf(mixer, 3);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(left[i], 0.5 * (10 + 2 * i), 1e-2);
  mixer.stop(voice);
  EXPECT_FALSE(mixer.playing(voice));
}

TEST(SoftwareMixer, WhatCannotBePlayedStartsNoVoice) {
  SoftwareMixer mixer(44100);
  // Thirty samples make ten whole frames of three channels, so only the channel count can be the
  // reason for refusal.
  auto threeChannels = ramp(30, 22050);
  threeChannels->channels = 3;
  auto noRate = ramp(30, 0);
  EXPECT_EQ(mixer.start(nullptr, 1, 1, false), 0u);
  EXPECT_EQ(mixer.start(std::make_shared<Sound>(), 1, 1, false), 0u);
  EXPECT_EQ(mixer.start(threeChannels, 1, 1, false), 0u);
  EXPECT_EQ(mixer.start(noRate, 1, 1, false), 0u);
  EXPECT_EQ(mixer.startQueued(0, 22050, 1, 1), 0u);
  EXPECT_EQ(mixer.voiceCount(), 0u);
  EXPECT_FALSE(mixer.playing(0));
}

}  // namespace
}  // namespace velmora::engine
