// Audio sources: their state lives on the object, every call reaches the audio backend with the
// source's volume, pitch and loop, clips end after their length, and a destroyed object's sources
// stop.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/assets.hpp"
#include "platform/audio.hpp"
#include "platform/scene.hpp"
#include "support/headless_runtime.hpp"

namespace velmora {
namespace {

using Kind = engine::RecordingAudio::Event::Kind;
namespace scene = platform::scene;
namespace fs = std::filesystem;

// Writes a silent 16-bit mono WAV of the given length.
void writeWav(const fs::path& file, float seconds) {
  const std::uint32_t rate = 8000;
  const std::uint32_t samples = static_cast<std::uint32_t>(seconds * rate);
  const std::uint32_t dataBytes = samples * 2;
  std::ofstream out(file, std::ios::binary);
  // Both helpers copy the host's byte order, so they rely on a little-endian machine, which is the
  // order WAV fields use.
  auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  out.write("RIFF", 4);
  // This size leaves out itself and the RIFF tag before it: 36 header bytes plus the data. For 0.5
  // s that is 4000 samples, 8000 data bytes and a stored 8036.
  u32(36 + dataBytes);
  out.write("WAVEfmt ", 8);
  u32(16);
  u16(1);
  u16(1);
  u32(rate);
  // With one channel of two-byte samples, 8000 samples a second make 16000 bytes a second.
  u32(rate * 2);
  u16(2);
  u16(16);
  out.write("data", 4);
  u32(dataBytes);
  std::vector<char> silence(dataBytes, 0);
  out.write(silence.data(), static_cast<std::streamsize>(silence.size()));
}

class AudioSourcesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs that run at the same time out of each other's directory.
    assets_ = fs::temp_directory_path() / ("velmora-audio-test-" + std::to_string(::getpid()));
    fs::create_directories(assets_ / "Sounds");
    writeWav(assets_ / "Sounds" / "beep.wav", 0.5f);
    tests::HeadlessRuntime::Options options;
    options.assetsDir = assets_;
    // A fixed step, so run(n) stands for n tenths of a second.
    options.frameTime = 0.1f;
    rt_ = std::make_unique<tests::HeadlessRuntime>(std::move(options));
  }
  void TearDown() override {
    // The runtime goes first, while the directory it was given still exists.
    rt_.reset();
    fs::remove_all(assets_);
  }
  fs::path assets_;
  std::unique_ptr<tests::HeadlessRuntime> rt_;
};

TEST_F(AudioSourcesTest, CallsReachTheBackendWithTheSourceState) {
  platform::AudioClip beep = platform::assets::loadClip("Sounds/beep");
  ASSERT_TRUE(beep);
  EXPECT_NEAR(beep.length(), 0.5f, 1e-3f);
  platform::Object controller = scene::create("GameController");
  platform::AudioSource source = controller.addAudioSource();
  EXPECT_FLOAT_EQ(source.volume(), 1.0f);  // the engine's defaults
  EXPECT_FLOAT_EQ(source.pitch(), 1.0f);
  EXPECT_FALSE(source.loop());
  source.setClip(beep);
  source.setPitch(2.0f);  // the clip then lasts 0.25 s
  source.play();
  EXPECT_TRUE(source.isPlaying());
  source.setVolume(0.5f);
  source.playOneShot(beep);

  const auto& events = rt_->audio().events();
  // Creating the source and setting its clip add no events; the four come from setPitch, play,
  // setVolume and playOneShot, in that order. The list is indexed below, so a wrong size ends the
  // test.
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0].kind, Kind::Update);  // the pitch change
  EXPECT_EQ(events[1].kind, Kind::Play);
  EXPECT_EQ(events[1].clip, "Sounds/beep");
  EXPECT_FLOAT_EQ(events[1].pitch, 2.0f);
  EXPECT_EQ(events[1].source, source.id);
  EXPECT_EQ(events[2].kind, Kind::Update);
  EXPECT_FLOAT_EQ(events[2].volume, 0.5f);
  EXPECT_EQ(events[3].kind, Kind::OneShot);
  EXPECT_FLOAT_EQ(events[3].volume, 0.5f);

  rt_->run(2);  // 0.2 s
  EXPECT_TRUE(source.isPlaying());
  rt_->run(1);  // 0.3 s: past the end at this pitch
  EXPECT_FALSE(source.isPlaying());

  source.setLoop(true);
  source.play();
  // Twenty frames are 2 s, eight times the 0.25 s the clip lasts at pitch 2, so only looping can
  // keep it playing.
  rt_->run(20);
  EXPECT_TRUE(source.isPlaying());
  source.stop();
  EXPECT_FALSE(source.isPlaying());
}

TEST_F(AudioSourcesTest, DestroyingTheObjectStopsItsSources) {
  platform::Object music = scene::create("Music");
  platform::AudioSource source = music.addAudioSource();
  source.setClip(platform::assets::loadClip("Sounds/beep"));
  source.setLoop(true);
  source.play();
  scene::destroy(music);
  // The stop is looked for after a further frame, not straight after destroy.
  rt_->run(1);
  EXPECT_FALSE(source.isPlaying());
  EXPECT_EQ(rt_->audio().events().back().kind, Kind::Stop);
  EXPECT_EQ(rt_->audio().events().back().source, source.id);
  source.play();  // a stale source does nothing
  // Had the call reached the backend, a Play event would now be last.
  EXPECT_EQ(rt_->audio().events().back().kind, Kind::Stop);
}

// The focus changes are queued for frames 2 and 4, so each run of two frames takes in one of them.
TEST_F(AudioSourcesTest, LosingFocusPausesTheAudio) {
  rt_->input().focus(2, false);
  rt_->input().focus(4, true);
  rt_->run(2);
  EXPECT_TRUE(rt_->audio().paused());
  rt_->run(2);
  EXPECT_FALSE(rt_->audio().paused());
}

}  // namespace
}  // namespace velmora
