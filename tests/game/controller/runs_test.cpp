// Runs: restart from the menu, the walk-in, the queued texts, scrolling, scoring, death and the
// way back to the menu, retry against restart, the level finish, the debug and quit keys, and a
// damaged store.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/state/game_state.hpp"
#include "game/state/helper.hpp"
#include "platform/clock.hpp"
#include "platform/scene.hpp"
#include "platform/settings.hpp"
#include "support/game_fixture.hpp"

namespace velmora::game {
namespace {

using tests::GameFixture;

// The scripted input takes a frame number, so callers add 1 to aim a key at the frame that the
// next run(1) plays.
int frameNow(GameFixture& game) { return static_cast<int>(game.rt().runtime().frameNumber()); }

// Active obstacles on the track.
std::vector<platform::Object> liveObstacles() {
  std::vector<platform::Object> out;
  // The pool's children include the free, inactive members, so they have to be filtered out. The
  // result follows the child order of the pool, not the distance from the character: front() is
  // the first active member, wherever it stands.
  platform::Object pool = platform::scene::find("ObstacleObjectsFolder");
  for (platform::Object o : GameFixture::children(pool))
    if (o.isActive()) out.push_back(o);
  return out;
}

TEST(RunsTest, RestartFromTheMenuStartsARun) {
  GameFixture game;
  game.start(40);
  GameController& gc = game.controller();
  ASSERT_EQ(GameState::state, gameStates::Menu);

  // No frame runs between this reading and the restart, so the end times of the queued texts can
  // be compared with it directly.
  const float t0 = platform::gameTime();
  gc.gameRestart();
  platform::Object player = platform::scene::findByTag("Player");
  ASSERT_TRUE(player);
  EXPECT_EQ(player.name(), "duck(Clone)");
  // The character begins 10 units left of its running place at x = 0. Covering that in 2 s means a
  // walk of 5 units per second.
  EXPECT_EQ(player.position(), (platform::Vec3{-10, 0, 0.5f}));
  EXPECT_EQ(GameState::state, gameStates::InitPlay);
  EXPECT_TRUE(Helper::getEntrance());
  EXPECT_FALSE(gc.btnRestart.isActive());
  ASSERT_EQ(gc.ctext.size(), 3u);
  EXPECT_EQ(gc.ctext[0].text, "Press");
  EXPECT_FLOAT_EQ(gc.ctext[0].endTime, t0 + 1);
  EXPECT_FLOAT_EQ(gc.ctext[2].endTime, t0 + 3);

  // The restart only leaves InitPlay behind. The next frame does the play set-up, which counts the
  // try and brings the first text on screen.
  game.run(1);
  EXPECT_EQ(GameState::state, gameStates::Play);
  EXPECT_EQ(platform::settings::getInt("tryCount"), 1);
  EXPECT_EQ(gc.centerTextContainer.ui().text(), "Press");

  // The walk-in reaches x = 0 after 2 s (120 frames of 1/60 s) and stops the dust then.
  std::vector<std::string> shown;
  bool walkedIn = false;
  // Begins at 1 because the frame run above already belongs to the walk-in. The loop looks at the
  // state before it plays a frame, so the counter equals the frames played when the entrance flag
  // is first seen cleared.
  int walkFrames = 1;
  // 200 frames are about 3.3 s, enough for the 2 s walk-in and for the last text, which ends 3 s
  // after the restart.
  for (int i = 0; i < 200; ++i) {
    const std::string& text = gc.centerTextContainer.ui().text();
    // Only a change of text is recorded and empty moments are skipped, so a text that stays for 60
    // frames gives one entry.
    if (!text.empty() && (shown.empty() || shown.back() != text)) shown.push_back(text);
    if (!walkedIn && !Helper::getEntrance()) {
      walkedIn = true;
      EXPECT_FLOAT_EQ(player.position().x, 0);
      EXPECT_FALSE(gc.dustParticles.particles().isPlaying());
      // The summed frame steps carry rounding, so the end may be reached one frame early or late.
      EXPECT_NEAR(walkFrames, 120, 1);
    }
    if (!walkedIn) ++walkFrames;
    game.run(1);
  }
  // Without this check a walk-in that never ends would pass, since the expectations inside the
  // loop would not run at all.
  EXPECT_TRUE(walkedIn);
  EXPECT_EQ(shown, (std::vector<std::string>{"Press", "Hold", "Release"}));
  EXPECT_EQ(GameState::state, gameStates::Play);

  // The track scrolls at the character's speed: 3 units per second, 0.05 per frame.
  platform::Object block = platform::scene::find("TerrainObjectsFolder").child(20);
  const float before = block.position().x;
  game.run(1);
  // The difference of two larger positions keeps their rounding error, hence a tolerance, which is
  // small against the step of 0.05.
  EXPECT_NEAR(block.position().x - before, -3.0f / 60.0f, 1e-4);
  EXPECT_FLOAT_EQ(Helper::getSpeed(), 3);
}

TEST(RunsTest, ObstaclesScoreOncePassedOnTheGround) {
  GameFixture game;
  game.start(2);
  GameController& gc = game.controller();
  gc.gameRestart();
  // 130 frames take the run past the walk-in of about 120, so the character stands at x = 0. Other
  // tests here use the same number for the same reason.
  game.run(130);
  ASSERT_EQ(GameState::state, gameStates::Play);
  auto live = liveObstacles();
  ASSERT_FALSE(live.empty());
  platform::Object obstacle = live.front();
  // Put it just behind the character, without touching it.
  obstacle.setPosition({-1.5f, 0, 0.5f});

  // An obstacle behind the character does not count while the character is in the air: it keeps
  // its tag until the first frame on the ground.
  Helper::setGrounded(false);
  game.run(1);
  EXPECT_EQ(obstacle.tag(), "ObstacleUndone");
  EXPECT_EQ(Helper::getScore(), 0);

  Helper::setGrounded(true);
  game.run(1);
  EXPECT_EQ(obstacle.tag(), "ObstacleDone");
  EXPECT_EQ(Helper::getScore(), 1);
  // The obstacle is still behind a grounded character, and the ObstacleDone tag keeps it from
  // counting a second time.
  game.run(1);
  EXPECT_EQ(Helper::getScore(), 1);
  EXPECT_EQ(gc.scoreCount, 1);
  EXPECT_EQ(gc.score.ui().text(), "1");
  // The store was fresh, so a score of 1 is already a new best. It is stored during the run,
  // without waiting for a death.
  EXPECT_EQ(platform::settings::getInt("VelmoraHighscore"), 1);
}

TEST(RunsTest, DeathRunsItsSequenceOnceAndReturnsToTheMenu) {
  GameFixture game;
  game.start(2);
  GameController& gc = game.controller();
  gc.gameRestart();
  game.run(130);
  platform::Object player = gc.Player;
  const int parts = player.childCount();
  // The loop over the parts further down would prove nothing for a character without children.
  ASSERT_GE(parts, 3);

  // Setting the state directly replaces a real collision, so the death happens at a known frame.
  GameState::Change(gameStates::InitDeath);
  std::vector<gameStates> states;
  // The state is noted after each frame because every step of the sequence lasts just one. Looking
  // only at the end would miss Death and InitMenu.
  for (int i = 0; i < 4; ++i) {
    game.run(1);
    states.push_back(GameState::state);
    EXPECT_EQ(Helper::getSpeed(), 0);
  }
  EXPECT_EQ(states, (std::vector<gameStates>{gameStates::Death, gameStates::InitMenu,
                                             gameStates::Menu, gameStates::Menu}));
  // The flag outlasts the return to the menu; a retry clears it.
  EXPECT_TRUE(gc.deathMove);
  const float death = gc.deathTime;
  EXPECT_GT(death, 0);
  EXPECT_EQ(Helper::getDeathTime(), death);
  for (int i = 0; i < parts; ++i) EXPECT_TRUE(player.child(i).hasRigidBody());
  EXPECT_EQ(game.rt().runtime().reportValues().at("deaths"), platform::ReportValue{1});

  // The restart button comes back 0.5 s after the death, the logo 1.5 s after it.
  EXPECT_FALSE(gc.btnRestart.isActive());
  // The margin of 1 ms keeps float rounding from deciding which frame ends the loop. The extra
  // frame after it gives the button its turn.
  while (platform::gameTime() <= death + 0.5f + 1e-3f) {
    EXPECT_FALSE(gc.btnRestart.isActive());
    game.run(1);
  }
  game.run(1);
  EXPECT_TRUE(gc.btnRestart.isActive());
  EXPECT_FALSE(gc.logo.isActive());
  // The clock is a little past 0.5 s after the death here, and 65 frames add about 1.08 s, which
  // passes the 1.5 s of the logo.
  game.run(65);
  EXPECT_TRUE(gc.logo.isActive());
  EXPECT_EQ(gc.deathTime, death);  // the sequence ran once
}

TEST(RunsTest, RetryKeepsTheRunAndRestartResetsIt) {
  GameFixture game;
  game.start(2);
  GameController& gc = game.controller();
  gc.gameRestart();
  game.run(130);
  // A score other than 0 is needed to tell the two ways apart: the retry must bring back 7, the
  // restart 0.
  Helper::setScore(7);
  game.run(1);
  ASSERT_EQ(gc.score.ui().text(), "7");
  GameState::Change(gameStates::InitDeath);
  game.run(4);
  ASSERT_EQ(GameState::state, gameStates::Menu);
  platform::Object player = gc.Player;

  // An obstacle at 9.9 is defused, one at 10 is not.
  auto live = liveObstacles();
  ASSERT_GE(live.size(), 2u);
  live[0].setPosition({9.9f, 0, 0.5f});
  live[1].setPosition({10, 0, 0.5f});
  const int countBefore = gc.obstacleCount;
  // The tag is remembered rather than assumed, since only its staying the same matters.
  const std::string tagOf10 = live[1].tag();

  gc.gameRetry();
  EXPECT_EQ(platform::settings::getInt("RetryTimes"), 1);
  EXPECT_EQ(gc.Player, player);
  // A retry skips the walk-in: the same character is placed at x = 0, 10 units up, instead of at x
  // = -10.
  EXPECT_EQ(player.position(), (platform::Vec3{0, 10, 0.5f}));
  EXPECT_EQ(GameState::state, gameStates::InitPlay);
  EXPECT_EQ(live[0].tag(), "ObstacleDone");
  EXPECT_EQ(live[1].tag(), tagOf10);
  // Other active obstacles may also stand below x = 10, so the count falls by one or more.
  EXPECT_LE(gc.obstacleCount, countBefore - 1);
  // The texts are read from the back, as older ones may still be queued. With fewer than two
  // entries, size() - 2 would wrap around to a huge index.
  ASSERT_GE(gc.ctext.size(), 2u);
  EXPECT_EQ(gc.ctext[gc.ctext.size() - 2].text, "Another");
  EXPECT_EQ(gc.ctext.back().text, "Try");
  EXPECT_FALSE(gc.deathMove);
  game.run(1);
  EXPECT_EQ(GameState::state, gameStates::Play);
  EXPECT_EQ(Helper::getScore(), 7);
  EXPECT_EQ(gc.score.ui().text(), "7");
  EXPECT_EQ(gc.score.ui().fontSize(), 110);
  // A retry passes through the same play set-up as a restart, so it counts as a further try.
  EXPECT_EQ(platform::settings::getInt("tryCount"), 2);

  // A later retry counts every retry ever made.
  gc.gameRetry();
  EXPECT_EQ(platform::settings::getInt("RetryTimes"), 2);
  game.run(1);  // the play set-up takes the retry flag back

  gc.gameRestart();
  EXPECT_NE(gc.Player, player);
  EXPECT_EQ(Helper::getScore(), 0);
  game.run(1);
  EXPECT_FALSE(player);  // the old character is gone at the end of the frame
  EXPECT_EQ(gc.score.ui().text(), "0");
}

TEST(RunsTest, ALaterRetryDefusesAndCountsAnEarlierDefusedObstacleAgain) {
  GameFixture game;
  game.start(2);
  GameController& gc = game.controller();
  gc.gameRestart();
  game.run(130);
  auto live = liveObstacles();
  ASSERT_GE(live.size(), 1u);
  // Only one obstacle stands near the character; every other one is beyond x = 10.
  for (platform::Object o : live) o.setPosition({30, 0, 0.5f});
  platform::Object near = live.front();
  near.setPosition({5, 0, 0.5f});
  GameState::Change(gameStates::InitDeath);
  game.run(4);

  const int count = gc.obstacleCount;
  gc.gameRetry();
  EXPECT_EQ(near.tag(), "ObstacleDone");
  // With every other obstacle at 30, exactly one is defused, so the count can be checked exactly
  // here.
  EXPECT_EQ(gc.obstacleCount, count - 1);
  game.run(1);
  near.setPosition({5, 0, 0.5f});
  GameState::Change(gameStates::InitDeath);
  game.run(4);
  gc.gameRetry();
  // The retry goes by position and not by the ObstacleDone tag. From a count of 6, the same
  // obstacle takes it to 5 and then to 4.
  EXPECT_EQ(gc.obstacleCount, count - 2);
}

TEST(RunsTest, RestartFromTheCharacterMenuRunsTheCharacterShown) {
  GameFixture game;
  game.store("Player", 5);  // Jumping Jackson
  // The character shown must also be owned, or the run would use another one.
  game.store("Player400Available", 1);
  game.start(2);
  GameController& gc = game.controller();
  GameState::Change(gameStates::InitMenuCharacter);
  game.run(2);
  ASSERT_EQ(GameState::state, gameStates::MenuCharacter);
  gc.gameRestart();
  EXPECT_EQ(gc.Player.name(), "man2(Clone)");
  EXPECT_EQ(gc.currentPlayer, 5);
  // The carousel clones are separate objects from the running character and must be hidden once
  // the run begins.
  for (platform::Object clone : GameFixture::children(gc.playerObjects)) {
    EXPECT_FALSE(clone.isActive()) << clone.name();
  }
  game.run(1);
  EXPECT_EQ(GameState::state, gameStates::Play);
}

TEST(RunsTest, RetryWithoutACharacterDoesNothing) {
  GameFixture game;
  game.start(2);
  game.controller().gameRetry();
  EXPECT_EQ(GameState::state, gameStates::Menu);
  // Looking up the row itself tells a key that was never written from a stored 0.
  EXPECT_FALSE(game.storedRow("RetryTimes"));
  EXPECT_TRUE(game.controller().ctext.empty());
}

TEST(RunsTest, MenuReturnGoesThroughInitStart) {
  GameFixture game;
  game.start(2);
  game.controller().gameMenu();
  EXPECT_EQ(GameState::state, gameStates::InitStart);
  std::vector<gameStates> states;
  for (int i = 0; i < 3; ++i) {
    game.run(1);
    states.push_back(GameState::state);
  }
  EXPECT_EQ(states,
            (std::vector<gameStates>{gameStates::InitMenu, gameStates::Menu, gameStates::Menu}));
}

TEST(RunsTest, LevelFinishRaisesAndStoresTheLevelAndRestarts) {
  GameFixture game;
  game.start(2);
  GameController& gc = game.controller();
  gc.gameRestart();
  game.run(10);
  platform::Object first = gc.Player;
  // The finish is signalled through the play state while the game state stays at Play. One frame
  // then raises the level, stores it and replaces the character.
  PlayState::Change(playStates::InitFinish);
  game.run(1);
  EXPECT_EQ(gc.currentLevel, 2);
  EXPECT_EQ(platform::settings::getInt("100_300"), 2);
  EXPECT_EQ(PlayState::state, playStates::InitPlay);
  EXPECT_NE(gc.Player, first);
  EXPECT_EQ(GameState::state, gameStates::Play);
}

// The keys 1, 2, 3 are debugging aids that a player's game (without --debug-keys) ignores; Escape
// during a run pauses it and the application goes on.
TEST(RunsTest, DebugKeysOnlyWithTheFlagAndEscapePausesARun) {
  for (bool on : {false, true}) {
    SCOPED_TRACE(on ? "with --debug-keys" : "without");
    tests::HeadlessRuntime::Options options;
    options.debugKeys = on;
    // Declared inside the loop, so each pass has its own game and nothing from the first pass
    // reaches the second.
    GameFixture game(std::move(options));
    game.start(2);
    game.rt().input().press(frameNow(game) + 1, platform::Key::Num1);
    game.run(1);
    EXPECT_EQ(static_cast<bool>(platform::scene::findByTag("Player")), on);
    EXPECT_EQ(GameState::state, on ? gameStates::InitPlay : gameStates::Menu);
    // Without the flag no run was started, so there is nothing for Escape to pause.
    if (!on) continue;
    game.rt().input().press(frameNow(game) + 1, platform::Key::Escape);
    // The first frame delivers the key and the second shows that the application still goes on.
    // The pause itself is seen in the time scale of 0.
    EXPECT_TRUE(game.rt().run(2));
    EXPECT_EQ(platform::timeScale(), 0.0f);
  }
}

TEST(RunsTest, SpeedEasesBetweenGroundAndAirSpeeds) {
  GameFixture game;
  game.store("Player", 3);  // Froggy frog: ground 0.5, air 3
  game.store("Player1400Available", 1);
  game.start(2);
  GameController& gc = game.controller();
  gc.gameRestart();
  game.run(130);
  ASSERT_FLOAT_EQ(Helper::getSpeed(), 0.5f);
  Helper::setGrounded(false);
  game.run(1);
  EXPECT_FALSE(gc.isGrounded);
  // Leaving the ground sets both ends of the easing: from the ground speed 0.5 to the air speed 3.
  // The speed then rises over several frames.
  EXPECT_FLOAT_EQ(gc.sourceSpeed, 0.5f);
  EXPECT_FLOAT_EQ(gc.destinationSpeed, 3);
  const float first = Helper::getSpeed();
  EXPECT_GT(first, 0.5f);
  game.run(10);
  EXPECT_GT(Helper::getSpeed(), first);
  Helper::setGrounded(true);
  game.run(1);
  EXPECT_TRUE(gc.isGrounded);
  // Landing is not eased: one frame brings back the ground speed.
  EXPECT_FLOAT_EQ(Helper::getSpeed(), 0.5f);
}

TEST(RunsTest, DamagedStoreStillStartsAndPlays) {
  struct Case {
    const char* name;
    int player;
    int coins;
    const char* world;
  };
  const Case cases[] = {
      {"player past the list", 99, 10, "Urban city"},
      {"negative player", -3, 10, "Urban city"},
      {"negative wallet", 1, -5, "Urban city"},
      {"unknown world", 1, 0, "Atlantis"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameFixture game;
    game.store("Player", c.player);
    game.store("coins", c.coins);
    game.storeString("World.name", c.world);
    game.start(2);
    EXPECT_EQ(GameState::state, gameStates::Menu);
    // Positions 1 to 18 can be stored as a character. Anything else falls back to 1, so both 99
    // and -3 give 1.
    const int expectedPlayer = (c.player <= 0 || c.player >= 19) ? 1 : c.player;
    EXPECT_EQ(platform::settings::getInt("Player"), expectedPlayer);
    // The wallet is not corrected: -5 is shown as -5 and is still stored after the run.
    EXPECT_EQ(game.controller().coinText.ui().text(), std::to_string(c.coins));
    EXPECT_EQ(platform::settings::getString("World.name"), c.world);

    game.controller().gameRestart();
    game.run(150);
    EXPECT_EQ(GameState::state, gameStates::Play);
    EXPECT_EQ(platform::settings::getInt("coins"), c.coins);
    EXPECT_EQ(GameFixture::children(platform::scene::find("TerrainObjectsFolder")).size(), 160u);
  }
}

}  // namespace
}  // namespace velmora::game
