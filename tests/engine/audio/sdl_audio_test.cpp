#include "engine/audio/sdl_audio.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "engine/assets/sound.hpp"
#include "support/memory_stream.hpp"

namespace velmora::engine {
namespace {

namespace fs = std::filesystem;

// SDL's disk driver stands in for a sound card: it pulls from the device's thread at the pace of
// playback and writes what it is given to a file, so the whole path to the speakers is run. The
// tone is streamed, a tenth of a second of it looping, so the game's thread decodes and queues
// while the device's thread mixes.
TEST(SdlAudioDevice, WhatPlaysReachesTheDeviceFromItsOwnThread) {
  const fs::path file =
      fs::temp_directory_path() / ("velmora-sdl-audio-" + std::to_string(::getpid()) + ".raw");
  fs::remove(file);
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
  Sound tone;
  tone.channels = 1;
  tone.sampleRate = 22050;
  for (int i = 0; i < 2200; ++i)  // 44 whole periods, so the loop joins smoothly
    tone.samples.push_back(
        static_cast<std::int16_t>(std::lround(16000 * std::sin(2 * M_PI * 441 * i / 22050.0))));
  std::vector<std::string> log;
  {
    auto audio = SdlAudio::open([&](platform::AudioClip) -> const Sound* { return &tone; },
                                [&](std::string_view line) { log.emplace_back(line); });
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
    ASSERT_NE(audio, nullptr);
    ASSERT_FALSE(audio->silent()) << (log.empty() ? "" : log[0]);
    EXPECT_TRUE(log.empty());
    ASSERT_EQ(audio->sampleRate(), 44100);
    audio->setStreams([&](platform::AudioClip) -> std::unique_ptr<SoundStream> {
      return std::make_unique<MemoryStream>(tone);
    });
    AudioSourceState s;
    s.clip = platform::AudioClip{1};
    s.loop = true;
    audio->play(1, s);
    // Half a second of sound, however slowly the machine gets there.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < until &&
           (!fs::exists(file) || fs::file_size(file) < 44100 * 8 / 2)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(16));
      audio->advance(1.0f / 60);
    }
    EXPECT_TRUE(audio->isPlaying(1));
  }
  std::ifstream in(file, std::ios::binary);
  std::vector<float> stereo;
  for (float v; in.read(reinterpret_cast<char*>(&v), sizeof v);) stereo.push_back(v);
  fs::remove(file);
  // The device plays silence until the tone starts; then a third of a second of it: the level
  // of a centred source on both sides, at its own pitch.
  std::size_t start = 0;
  while (start < stereo.size() && stereo[start] == 0.0f) start += 2;
  start /= 2;
  const std::size_t frames = 44100 / 3;
  ASSERT_GE(stereo.size() / 2, start + frames);
  double sum = 0;
  int crossings = 0;
  for (std::size_t i = start; i < start + frames; ++i) {
    sum += double(stereo[2 * i]) * stereo[2 * i];
    EXPECT_FLOAT_EQ(stereo[2 * i], stereo[2 * i + 1]) << "frame " << i;
    if (i > start && stereo[2 * (i - 1)] < 0 && stereo[2 * i] >= 0) ++crossings;
    if (testing::Test::HasFailure()) break;
  }
  const double rms = std::sqrt(sum / frames);
  EXPECT_NEAR(rms, 0.595 * 16000 / 32768 / std::sqrt(2.0), 0.01);
  EXPECT_NEAR(crossings, 441 / 3, 2);
}

}  // namespace
}  // namespace velmora::engine
