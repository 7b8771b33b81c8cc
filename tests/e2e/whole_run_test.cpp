// The whole game in one process on the real scene: a death as the player sees and hears it, a
// character with no body parts, the sound of a run, and the same game twice from one seed.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/headless/recording_audio.hpp"
#include "engine/scene/behaviour_registry.hpp"
#include "game/controller/game_controller.hpp"
#include "game/state/game_state.hpp"
#include "game/state/helper.hpp"
#include "platform/behaviour.hpp"
#include "platform/scene.hpp"
#include "platform/settings.hpp"
#include "platform/text.hpp"
#include "support/asset_folder.hpp"
#include "support/game_statics.hpp"
#include "support/headless_runtime.hpp"
#include "velmora_process.hpp"

namespace velmora::tests {
namespace {

using game::GameState;
using game::gameStates;
using Kind = engine::RecordingAudio::Event::Kind;

// The game's own assets, with a short sound for every clip the game asks for that the content
// does not ship yet, so every sound shows in the recording by its name.
class GameAssets {
 public:
  GameAssets() {
    std::filesystem::copy(sourceAssetsDir(), folder_.root(),
                          std::filesystem::copy_options::recursive |
                              std::filesystem::copy_options::overwrite_existing);
    for (const char* clip : {"Sounds/score", "Sounds/ambient_general", "Sounds/ambient_moon",
                             "Sounds/title", "Sounds/gameover", "Sounds/jump", "Sounds/splash"}) {
      const auto base = folder_.root() / clip;
      if (!std::filesystem::exists(base.string() + ".ogg") &&
          !std::filesystem::exists(base.string() + ".wav"))
        folder_.sound(clip, 4410);
    }
  }
  const std::filesystem::path& root() const { return folder_.root(); }

 private:
  AssetFolder folder_;
};

// The main scene on a fresh installation.
class Game {
 public:
  explicit Game(std::uint64_t seed = 7, int bestScore = 0) : rt_(options(assets_.root(), seed)) {
    resetGameStatics();
    if (bestScore > 0) platform::settings::setInt("VelmoraHighscore", bestScore);
    rt_.loadMainScene();
  }
  static HeadlessRuntime::Options options(const std::filesystem::path& assets, std::uint64_t seed) {
    HeadlessRuntime::Options o;
    o.assetsDir = assets;
    o.seed = seed;
    return o;
  }
  HeadlessRuntime& rt() { return rt_; }
  game::GameController& controller() {
    return *platform::scene::findByName("GameController").behaviour<game::GameController>();
  }
  void autoplay() { platform::scene::create("Autoplay").attach(engine::makeBehaviour("Autoplay")); }
  // Waits for the restart button to show and taps it in the next frame.
  void tapRestart() {
    ASSERT_TRUE(
        runUntil([] { return bool(platform::scene::find("Canvas/BottomBar/BtnRestart")); }, 240));
    platform::Object button = platform::scene::find("Canvas/BottomBar/BtnRestart");
    const platform::Vec3 p = button.position();
    rt_.input().tap(static_cast<int>(rt_.runtime().frameNumber()) + 1, {p.x, p.y});
  }
  // Runs frames until the condition holds (at most limit frames); whether it came.
  template <class Condition>
  bool runUntil(Condition condition, int limit) {
    for (int i = 0; i < limit; ++i) {
      if (condition()) return true;
      rt_.run(1);
    }
    return condition();
  }
  std::uint64_t frame() { return rt_.runtime().frameNumber(); }

 private:
  GameAssets assets_;
  HeadlessRuntime rt_;
};

bool live() { return GameState::state == gameStates::Play; }
bool dead() { return GameState::isDead() && GameState::state != gameStates::InitMenu; }

int countNamed(const std::string& part) {
  std::vector<platform::Object> all;
  platform::scene::findAll(all);
  int n = 0;
  for (platform::Object o : all)
    if (o.name().find(part) != std::string::npos) ++n;
  return n;
}

TEST(WholeRun, ADeathBreaksTheCharacterApartPushesItSplashesAndBleeds) {
  Game game;
  game.rt().run(3);
  game.tapRestart();
  ASSERT_TRUE(game.runUntil(live, 10));
  platform::Object player = platform::scene::findByTag("Player");
  const int parts = player.childCount();
  ASSERT_GT(parts, 0);
  // Nobody jumps: the character runs into the first obstacle or step.
  ASSERT_TRUE(game.runUntil(dead, 3000));
  game.rt().run(2);
  for (int i = 0; i < parts; ++i) EXPECT_TRUE(player.child(i).hasRigidBody()) << i;
  EXPECT_LT(player.rigidBody().velocity().x, -5);
  EXPECT_GE(countNamed("Blood"), 1);
  int splashes = 0;
  for (const auto& e : game.rt().audio().events())
    if (e.kind == Kind::OneShot && e.source == game.controller().audioSource.id &&
        e.clip == "Sounds/splash")
      ++splashes;
  EXPECT_GE(splashes, 1);
  // The restart button comes back on the menu; a restart clears the blood and the old body.
  ASSERT_TRUE(game.runUntil(
      [] { return bool(platform::scene::find("Canvas/BottomBar/BtnRestart")); }, 240));
  game.tapRestart();
  ASSERT_TRUE(game.runUntil(live, 10));
  game.rt().run(1);
  EXPECT_EQ(countNamed("Blood"), 0);
  std::vector<platform::Object> players;
  platform::scene::findAllByTag("Player", players);
  ASSERT_EQ(players.size(), 1u);
  EXPECT_NE(players[0], player);
}

TEST(WholeRun, ACharacterWithNoBodyPartsDiesWithoutBreakingAnythingAndPlaysOn) {
  Game game;
  game.rt().run(3);
  game.tapRestart();
  ASSERT_TRUE(game.runUntil(live, 10));
  platform::Object player = platform::scene::findByTag("Player");
  while (player.childCount() > 0) {
    for (int i = 0; i < player.childCount(); ++i) platform::scene::destroy(player.child(i));
    game.rt().run(1);
  }
  ASSERT_TRUE(game.runUntil(dead, 3000));
  ASSERT_TRUE(game.runUntil([] { return GameState::state == gameStates::Menu; }, 10));
  EXPECT_EQ(player.childCount(), 0);
  ASSERT_TRUE(game.runUntil(
      [] { return bool(platform::scene::find("Canvas/BottomBar/BtnRestart")); }, 240));
  game.tapRestart();
  EXPECT_TRUE(game.runUntil(live, 10));
}

TEST(WholeRun, TheSoundOfARunFromTheTitleToTheGameOverSong) {
  // The stored best is 1, so the second point of the run beats it.
  Game game(7, 1);
  game.autoplay();
  std::vector<std::int32_t> scores;
  std::uint64_t restartFrame = 0, deathFrame = 0;
  for (int i = 0; i < 7200 && deathFrame == 0; ++i) {
    game.rt().run(1);
    // Past the best and one more point, the built-in player stops: the character runs into
    // whatever comes next, a death by contact.
    if (game::Helper::getScore() >= 3)
      if (platform::Object autoplay = platform::scene::findByName("Autoplay"))
        platform::scene::destroy(autoplay);
    if (restartFrame == 0 && GameState::isStart()) restartFrame = game.frame();
    if (restartFrame != 0 && GameState::isDead()) deathFrame = game.frame();
    if (restartFrame != 0 && deathFrame == 0 &&
        (scores.empty() || scores.back() != game::Helper::getScore()))
      scores.push_back(game::Helper::getScore());
  }
  ASSERT_NE(deathFrame, 0u);
  game.rt().run(40);
  game::GameController& gc = game.controller();
  auto events = [&](platform::AudioSource source, Kind kind) {
    std::vector<engine::RecordingAudio::Event> found;
    for (const auto& e : game.rt().audio().events())
      if (e.source == source.id && e.kind == kind) found.push_back(e);
    return found;
  };

  // The game-over song plays from the first frame.
  auto gameOverPlays = events(gc.audioSourceGameOver, Kind::Play);
  ASSERT_GE(gameOverPlays.size(), 2u);
  EXPECT_EQ(gameOverPlays[0].frame, 1u);
  EXPECT_EQ(gameOverPlays[0].clip, "Sounds/gameover");
  // The restart from the title menu cross-fades to the ambience.
  auto ambientPlays = events(gc.audioSourceAmbient, Kind::Play);
  ASSERT_GE(ambientPlays.size(), 1u);
  EXPECT_EQ(ambientPlays[0].frame, restartFrame);
  EXPECT_EQ(ambientPlays[0].clip, "Sounds/ambient_general");
  auto gameOverStops = events(gc.audioSourceGameOver, Kind::Stop);
  ASSERT_FALSE(gameOverStops.empty());
  EXPECT_GT(gameOverStops.back().frame, restartFrame);
  EXPECT_LE(gameOverStops.back().frame, restartFrame + 32);

  // One tick per change of the score, at the base pitch but once, when the best is first beaten.
  std::vector<std::int32_t> changes;
  for (std::int32_t s : scores)
    if (s > 0) changes.push_back(s);
  ASSERT_GE(changes.size(), 2u) << "the run scored too little to beat the best";
  auto ticks = events(gc.audioSourceScore, Kind::OneShot);
  ASSERT_EQ(ticks.size(), changes.size());
  int raised = 0;
  for (std::size_t i = 0; i < ticks.size(); ++i) {
    EXPECT_EQ(ticks[i].clip, "Sounds/score");
    const bool beats = changes[i] >= 2 && (i == 0 || changes[i - 1] < 2);
    EXPECT_NEAR(ticks[i].pitch, beats ? 1.1f : 1.0f, 1e-4) << "tick " << i;
    raised += beats ? 1 : 0;
  }
  EXPECT_EQ(raised, 1);

  // The death splashes and cross-fades to the game-over song.
  auto effects = events(gc.audioSource, Kind::OneShot);
  decltype(effects) splashes, jumps;
  for (const auto& e : effects) (e.clip == "Sounds/jump" ? jumps : splashes).push_back(e);
  // Every jump of the run was heard, on the effects source.
  ASSERT_FALSE(jumps.empty());
  for (const auto& jump : jumps) EXPECT_LT(jump.frame, deathFrame);
  ASSERT_FALSE(splashes.empty());
  EXPECT_EQ(splashes[0].clip, "Sounds/splash");
  EXPECT_GE(splashes[0].frame, deathFrame - 1);
  EXPECT_LE(splashes[0].frame, deathFrame);
  EXPECT_GE(gameOverPlays.back().frame, deathFrame);
  EXPECT_LE(gameOverPlays.back().frame, deathFrame + 2);
  auto ambientStops = events(gc.audioSourceAmbient, Kind::Stop);
  ASSERT_FALSE(ambientStops.empty());
  EXPECT_GT(ambientStops.back().frame, gameOverPlays.back().frame);
}

// Every object's place in the scene, as the scene dump lists it, as one digest.
std::string sceneDigest(HeadlessRuntime& rt) {
  std::ostringstream text;
  for (std::uint32_t id : rt.scene().order()) {
    platform::Object o(id);
    const platform::Vec3 p = o.position(), s = o.worldScale();
    text << o.name() << '|' << o.tag() << '|' << o.isActive() << '|' << p.x << ',' << p.y << ','
         << p.z << '|' << s.x << ',' << s.y << ',' << s.z << '\n';
  }
  return platform::text::md5Hex(text.str());
}

struct Outcome {
  std::map<std::string, std::string> report;
  std::string digest;
  friend bool operator==(const Outcome&, const Outcome&) = default;
};

Outcome playOnce(int frames) {
  Game game(11);
  game.autoplay();
  game.rt().run(frames);
  Outcome outcome;
  for (const auto& [key, value] : game.rt().runtime().reportValues())
    outcome.report[key] = std::visit(
        [](const auto& v) {
          std::ostringstream s;
          s << v;
          return s.str();
        },
        value);
  outcome.digest = sceneDigest(game.rt());
  return outcome;
}

TEST(Determinism, OneSeedPlaysTheSameGameTwiceInOneProcess) {
  constexpr int frames = 1800;
  const Outcome first = playOnce(frames);
  const Outcome second = playOnce(frames);
  ASSERT_FALSE(first.report.empty());
  EXPECT_EQ(first.report, second.report);
  EXPECT_EQ(first.digest, second.digest);
}

}  // namespace
}  // namespace velmora::tests
