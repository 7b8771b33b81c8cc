// The game controller's audio sources, the four music cross-fades and the audio script.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/headless/recording_audio.hpp"
#include "game/controller/game_controller.hpp"
#include "game/presentation/audio_script.hpp"
#include "platform/scene.hpp"
#include "platform/settings.hpp"
#include "support/asset_folder.hpp"
#include "support/case_names.hpp"
#include "support/game_statics.hpp"
#include "support/headless_runtime.hpp"
#include "support/log_lines.hpp"

namespace velmora::tests {
namespace {

using Kind = engine::RecordingAudio::Event::Kind;

// A game controller whose own start-up never runs (its object stays inactive), so its sound
// operations can be driven one by one with a frame time of 0.1 s.
class Sound : public ::testing::Test {
 protected:
  // Writes the clips before the runtime is built on their folder, then resets the game's static
  // state so that nothing carries over from an earlier test. A non-null missingClip names the one
  // clip to leave out.
  explicit Sound(const char* missingClip = nullptr) : rt_(options(clips(assets_, missingClip))) {
    resetGameStatics();
    platform::Object holder = platform::scene::create("GameController");
    // Deactivated before the controller is added, so there is no moment at which its own start-up
    // could run; initSound is then called by hand.
    holder.setActive(false);
    gc_ = holder.addBehaviour<game::GameController>();
    gc_->initSound();
  }
  // Fills the folder with the five clips of 44100 samples each, skipping the one named by missing;
  // null skips none. The returned path belongs to the folder object, so it is valid only as long
  // as that object lives.
  static const std::filesystem::path& clips(const AssetFolder& assets, const char* missing) {
    for (const char* clip : {"Sounds/score", "Sounds/ambient_general", "Sounds/ambient_moon",
                             "Sounds/title", "Sounds/gameover"})
      if (!missing || std::string(clip) != missing) assets.sound(clip, 44100);
    return assets.root();
  }
  static HeadlessRuntime::Options options(const std::filesystem::path& assets) {
    HeadlessRuntime::Options o;
    o.assetsDir = assets;
    // At this frame time one step moves a fade by 0.2, so a whole fade takes five steps.
    o.frameTime = 0.1f;
    return o;
  }
  // One frame, then one fading step, as the frame routine does it.
  void step() {
    // The frame only advances time. With the controller inactive, the call after it is the only
    // thing that moves the fade, so one step is exactly one fading step.
    rt_.run(1);
    gc_->setAudioCrossFade();
  }
  // Picks the recorded events of one kind on one source, in order. They are copied, so the result
  // stays as it is when later frames record more.
  std::vector<engine::RecordingAudio::Event> eventsOf(platform::AudioSource source, Kind kind) {
    std::vector<engine::RecordingAudio::Event> found;
    for (const auto& e : rt_.audio().events())
      if (e.source == source.id && e.kind == kind) found.push_back(e);
    return found;
  }
  // Must be declared before rt_: members are built in declaration order, and the runtime's options
  // are made from this folder.
  AssetFolder assets_;
  HeadlessRuntime rt_;
  game::GameController* gc_ = nullptr;
};

TEST_F(Sound, FiveSourcesAndTheGameOverSongFromTheFirstFrame) {
  platform::Object holder = gc_->object();
  ASSERT_EQ(holder.audioSourceCount(), 5);
  EXPECT_EQ(holder.audioSource(0), gc_->audioSource);
  EXPECT_EQ(holder.audioSource(1), gc_->audioSourceScore);
  EXPECT_FLOAT_EQ(gc_->audioSourceScore.volume(), 0.2f);
  EXPECT_FLOAT_EQ(gc_->audioSourceScorePitch, 1);
  EXPECT_FLOAT_EQ(gc_->audioSourceAmbient.volume(), 0.4f);
  EXPECT_TRUE(gc_->audioSourceAmbient.loop());
  EXPECT_EQ(gc_->audioSourceAmbient.clip().path(), "Sounds/ambient_general");
  EXPECT_FALSE(gc_->audioSourceAmbient.isPlaying());
  EXPECT_TRUE(gc_->audioSourceMusic.loop());
  EXPECT_FALSE(gc_->audioSourceMusic.isPlaying());
  EXPECT_TRUE(gc_->audioSourceGameOver.isPlaying());
  // The event holds what the source had when it was played, so clip, loop and volume must have
  // been set before the play call.
  auto plays = eventsOf(gc_->audioSourceGameOver, Kind::Play);
  ASSERT_EQ(plays.size(), 1u);
  EXPECT_EQ(plays[0].clip, "Sounds/gameover");
  EXPECT_TRUE(plays[0].loop);
  EXPECT_FLOAT_EQ(plays[0].volume, 1);
  EXPECT_FLOAT_EQ(gc_->audioSource.volume(), 1);
  EXPECT_FALSE(gc_->audioSource.clip());
}

// One fade by name, with the sources it lowers and raises. They are pointers to members because
// the cases are built before any controller exists; each test applies them to its own controller.
struct FadeCase {
  const char* name;
  platform::AudioSource game::GameController::*out;
  platform::AudioSource game::GameController::*in;
  friend void PrintTo(const FadeCase& c, std::ostream* os) { *os << c.name; }
};

class SoundCrossFade : public Sound, public ::testing::WithParamInterface<FadeCase> {};

TEST_P(SoundCrossFade, FiveStepsAtATenthOfASecond) {
  const FadeCase& c = GetParam();
  // The game-over source already plays after initSound, while music and ambience are silent and
  // must be started for the fade to have something to stop.
  platform::AudioSource out = gc_->*c.out;
  platform::AudioSource in = gc_->*c.in;
  // The outgoing source plays before the fade.
  if (!out.isPlaying()) out.play();
  gc_->initAudioCrossFade(c.name);
  EXPECT_TRUE(in.isPlaying()) << c.name;
  // Volume of the incoming source after each step; the outgoing one has the rest, so after the
  // second step they stand at 0.4 and 0.6.
  const float volumes[] = {0.2f, 0.4f, 0.6f, 0.8f, 1.0f};
  for (int i = 0; i < 5; ++i) {
    EXPECT_FALSE(gc_->audioCrossFade.empty()) << c.name << " step " << i;
    step();
    EXPECT_NEAR(in.volume(), volumes[i], 1e-5) << c.name << " step " << i;
    EXPECT_NEAR(out.volume(), 1 - volumes[i], 1e-5) << c.name << " step " << i;
    // The outgoing source plays through four steps and is stopped in the fifth, when its volume
    // reaches 0.
    EXPECT_EQ(out.isPlaying(), i < 4) << c.name << " step " << i;
  }
  EXPECT_TRUE(gc_->audioCrossFade.empty());
  EXPECT_TRUE(in.isPlaying());
  // Nothing more happens without a fade.
  const auto count = rt_.audio().events().size();
  step();
  EXPECT_EQ(rt_.audio().events().size(), count);
}

INSTANTIATE_TEST_SUITE_P(
    Fades, SoundCrossFade,
    ::testing::Values(FadeCase{"title-ambient", &game::GameController::audioSourceMusic,
                               &game::GameController::audioSourceAmbient},
                      FadeCase{"gameover-ambient", &game::GameController::audioSourceGameOver,
                               &game::GameController::audioSourceAmbient},
                      FadeCase{"ambient-gameover", &game::GameController::audioSourceAmbient,
                               &game::GameController::audioSourceGameOver},
                      FadeCase{"gameover-title", &game::GameController::audioSourceGameOver,
                               &game::GameController::audioSourceMusic}),
    CaseNames());

// A new fade replaces the running one and touches only its own two sources. The music, lowered
// twice from 1 to 0.6, therefore keeps playing at 0.6 while the ambience is faded out and stopped.
TEST_F(Sound, ADeathDuringTheTitleFadeLeavesTheTitleSongWhereItWas) {
  gc_->audioSourceMusic.play();
  gc_->initAudioCrossFade("title-ambient");
  step();
  step();
  gc_->initAudioCrossFade("ambient-gameover");
  for (int i = 0; i < 5; ++i) step();
  EXPECT_TRUE(gc_->audioSourceMusic.isPlaying());
  EXPECT_NEAR(gc_->audioSourceMusic.volume(), 0.6f, 1e-5);
  EXPECT_FALSE(gc_->audioSourceAmbient.isPlaying());
  EXPECT_NEAR(gc_->audioSourceGameOver.volume(), 1, 1e-5);
}

TEST_F(Sound, StartingTheAmbienceAgainRestartsItsClip) {
  gc_->initAudioCrossFade("title-ambient");
  step();
  gc_->initAudioCrossFade("title-ambient");
  // Each start of the fade plays the incoming source anew, even if it is already playing.
  EXPECT_EQ(eventsOf(gc_->audioSourceAmbient, Kind::Play).size(), 2u);
  // The fade started again from the beginning.
  step();
  // Had the earlier step still counted, the volume would be 0.4 here.
  EXPECT_NEAR(gc_->audioSourceAmbient.volume(), 0.2f, 1e-5);
}

TEST_F(Sound, TheMoonAmbienceFollowsTheWorldAtTheNextCrossFade) {
  platform::settings::setString("World.nickname", "moon");
  gc_->initAudioCrossFade("gameover-ambient");
  EXPECT_EQ(gc_->audioSourceAmbient.clip().path(), "Sounds/ambient_moon");
  auto plays = eventsOf(gc_->audioSourceAmbient, Kind::Play);
  // initSound gave the ambience its general clip without playing it, so the moon clip is the first
  // one heard.
  ASSERT_EQ(plays.size(), 1u);
  EXPECT_EQ(plays.back().clip, "Sounds/ambient_moon");
  EXPECT_EQ(logLinesWith(rt_.dataDir(), " MOoonit "), 1);
  // Leaving the moon changes nothing until the next cross-fade, also one fading the ambience out.
  platform::settings::setString("World.nickname", "default");
  for (int i = 0; i < 5; ++i) step();
  EXPECT_EQ(gc_->audioSourceAmbient.clip().path(), "Sounds/ambient_moon");
  gc_->initAudioCrossFade("ambient-gameover");
  EXPECT_EQ(gc_->audioSourceAmbient.clip().path(), "Sounds/ambient_general");
}

// An unknown name still occupies the fade for its five steps and is then cleared, but no source
// changes volume or stops.
TEST_F(Sound, AnUnknownFadeNameFadesNothingAndEnds) {
  const float music = gc_->audioSourceMusic.volume();
  gc_->initAudioCrossFade("nothing-at-all");
  for (int i = 0; i < 5; ++i) step();
  EXPECT_TRUE(gc_->audioCrossFade.empty());
  EXPECT_FLOAT_EQ(gc_->audioSourceMusic.volume(), music);
  EXPECT_TRUE(gc_->audioSourceGameOver.isPlaying());
}

class SoundWithoutTitleSong : public Sound {
 protected:
  SoundWithoutTitleSong() : Sound("Sounds/title") {}
};

// The fade runs its full length without the incoming clip, so the game-over song is still faded
// out and stopped.
TEST_F(SoundWithoutTitleSong, TheMenuMusicStaysSilentAndTheMissingClipIsNamedOnce) {
  EXPECT_FALSE(gc_->soundTitleSong);
  gc_->initAudioCrossFade("gameover-title");
  for (int i = 0; i < 5; ++i) step();
  EXPECT_TRUE(gc_->audioCrossFade.empty());
  EXPECT_FALSE(gc_->audioSourceGameOver.isPlaying());
  EXPECT_EQ(logLinesWith(rt_.dataDir(), "Sounds/title"), 1);
}

// A speaker object with a half-second first clip and the AudioScript, over assets holding that
// clip and a shared follow-up clip.
class AudioScriptTest : public ::testing::Test {
 protected:
  // The shared clip is static and the source needs its own clip, so both are set before the script
  // is added and the first frame runs.
  AudioScriptTest() : rt_(options(assets_)) {
    resetGameStatics();
    game::AudioScript::audioJump = platform::assets::loadClip("Sounds/jump");
    holder_ = platform::scene::create("Speaker");
    source_ = holder_.addAudioSource();
    source_.setClip(platform::assets::loadClip("Sounds/first"));
    holder_.addBehaviour<game::AudioScript>();
  }
  // Clears the static clip while the runtime still exists, since members are destroyed only after
  // this body, and leaves none behind for the next test.
  ~AudioScriptTest() override { game::AudioScript::audioJump = {}; }
  static HeadlessRuntime::Options options(AssetFolder& assets) {
    assets.sound("Sounds/first", 22050);
    assets.sound("Sounds/jump", 4410);
    HeadlessRuntime::Options o;
    o.assetsDir = assets.root();
    return o;
  }
  // The clips played on the speaker's source so far, in order.
  std::vector<std::string> plays() {
    std::vector<std::string> clips;
    for (const auto& e : rt_.audio().events())
      if (e.kind == Kind::Play && e.source == source_.id) clips.push_back(e.clip);
    return clips;
  }

  AssetFolder assets_;
  HeadlessRuntime rt_;
  platform::Object holder_;
  platform::AudioSource source_;
};

TEST_F(AudioScriptTest, PlaysItsSourceThenTheSharedClipWhenTheFirstHasEnded) {
  rt_.run(1);
  EXPECT_EQ(plays(), std::vector<std::string>{"Sounds/first"});
  // Half a second of clip: 30 frames.
  rt_.run(25);
  // After 26 frames, about 0.43 s, the first clip is still running; ten more frames make 0.6 s,
  // past its end at 0.5 s.
  EXPECT_EQ(plays().size(), 1u);
  rt_.run(10);
  EXPECT_EQ(plays(), (std::vector<std::string>{"Sounds/first", "Sounds/jump"}));
}

TEST_F(AudioScriptTest, AnObjectDestroyedWhileTheFirstClipPlaysEndsTheTask) {
  rt_.run(2);
  // The task waits for the first clip to end.
  ASSERT_EQ(rt_.runtime().tasks().waiting(), 1u);
  platform::scene::destroy(holder_);
  // Marks where the events stand after the destruction, so that the loop below looks only at later
  // ones.
  const std::size_t before = rt_.audio().events().size();
  // A full second, twice the clip's length, so a task that had survived would have played the
  // follow-up by now.
  rt_.run(60);
  EXPECT_EQ(rt_.runtime().tasks().waiting(), 0u);
  for (std::size_t i = before; i < rt_.audio().events().size(); ++i)
    EXPECT_NE(rt_.audio().events()[i].kind, Kind::Play) << rt_.audio().events()[i].clip;
}

}  // namespace
}  // namespace velmora::tests
