// Start-up of the whole game headless on a fresh data folder: the track, the pools, the menu
// clones, the scenery, the state sequence and the stored defaults.

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "game/state/game_state.hpp"
#include "game/state/helper.hpp"
#include "platform/physics.hpp"
#include "platform/scene.hpp"
#include "platform/settings.hpp"
#include "support/game_fixture.hpp"

namespace velmora::game {
namespace {

using tests::GameFixture;

TEST(StartupTest, FreshStartLaysTrackPoolsClonesAndScenery) {
  GameFixture game;
  game.start(3);

  platform::Object terrain = platform::scene::find("TerrainObjectsFolder");
  auto blocks = GameFixture::children(terrain);
  // The loop indexes up to 159, so a wrong size has to end the test here.
  ASSERT_EQ(blocks.size(), 160u);
  for (int pair = 0; pair < 80; ++pair) {
    // Numbers run from -39 to 40, which puts the blocks at x = 2n + 2: pair 0 at -76 and pair 79
    // at 82.
    const int n = pair - 39;
    // The children alternate between base and top, so pair 3 is found at 6 and 7. Both share the
    // same x, with the base 4 units lower.
    platform::Object base = blocks[static_cast<std::size_t>(2 * pair)];
    platform::Object top = blocks[static_cast<std::size_t>(2 * pair + 1)];
    EXPECT_EQ(base.name(), "TerrainBase_" + std::to_string(n));
    EXPECT_EQ(top.name(), "Terrain_" + std::to_string(n));
    EXPECT_EQ(top.tag(), "Scrollable");
    EXPECT_FLOAT_EQ(top.position().x, 2.0f * n + 2);
    EXPECT_FLOAT_EQ(top.position().y, -1);
    EXPECT_FLOAT_EQ(top.position().z, 0.5f);
    EXPECT_FLOAT_EQ(base.position().x, 2.0f * n + 2);
    EXPECT_FLOAT_EQ(base.position().y, -5);
  }

  platform::Object pool = platform::scene::find("ObstacleObjectsFolder");
  auto obstacles = GameFixture::children(pool);
  // Three members per template; the first track's obstacles are taken from them (a spare is made
  // only for a template's last free member).
  ASSERT_GE(obstacles.size(), 75u);
  int ready = 0, placed = 0;
  for (platform::Object o : obstacles) {
    if (!o.isActive()) {
      ++ready;
      EXPECT_EQ(o.tag(), "ObstacleReady");
      // Free members wait at one common point away from the track, inactive and tagged
      // ObstacleReady.
      EXPECT_EQ(o.position(), (platform::Vec3{511, 511, 511}));
    } else {
      ++placed;
      EXPECT_EQ(o.tag(), "ObstacleUndone");
      // Placed obstacles stand on the first track, positions 8 to 40.
      EXPECT_GE(o.position().x, 18.0f - 1e-3f);
      // Track position n lies at x = 2n + 2, so 8 gives 18 and 40 gives 82. The small margin
      // allows for float rounding.
      EXPECT_LE(o.position().x, 82.0f + 1e-3f);
    }
  }
  EXPECT_GT(placed, 0);
  EXPECT_EQ(static_cast<std::size_t>(ready + placed), obstacles.size());
  // At least one placement has to take an existing member without causing a spare.
  EXPECT_LT(obstacles.size(), 75u + static_cast<std::size_t>(placed)) << "a spare for every placement";
  EXPECT_EQ(placed, game.controller().obstacleCount);
  const char* order[] = {
      "ObstacleFence1",    "ObstacleFence2",    "ObstacleFence3",    "ObstacleCones",
      "ObstacleFirepost",  "ObstacleGrill",     "ObstacleCarrots",   "ObstacleStatue",
      "ObstacleFountain",  "ObstacleGate",      "Trampoline",        "ObstacleHighWall1",
      "ObstacleHighWall2", "ObstacleHighWall3", "ObstacleCarPolice", "ObstacleTree",
      "ObstacleLog",       "ObstacleCandy1",    "ObstacleCandy2",    "ObstacleCandy3",
      "ObstacleCandy4",    "ObstacleCandy5",    "ObstacleCandy6",    "ObstacleCandy7",
      "ObstacleCandy8"};
  // The 25 templates have three members each in list order, so i / 3 picks the template: 0 to 2
  // are the first fence and 72 to 74 the last candy. Spares come after these 75 and are not
  // checked by name.
  for (int i = 0; i < 75; ++i) {
    EXPECT_EQ(obstacles[static_cast<std::size_t>(i)].name(), std::string(order[i / 3]) + "(Clone)")
        << i;
  }

  auto clones = GameFixture::children(platform::scene::find("PlayerObjectsFolder"));
  ASSERT_EQ(clones.size(), 19u);
  for (platform::Object c : clones) EXPECT_FALSE(c.isActive());
  // A clone's index is its character's list position. Position 0 holds the coin gift, which is not
  // a character that can run.
  EXPECT_EQ(clones[0].name(), "Treasurebox3(Clone)");
  EXPECT_EQ(clones[12].name(), "chickencool(Clone)");

  std::vector<platform::Object> scenery;
  platform::scene::findAllByTag("Parallax", scenery);
  EXPECT_EQ(scenery.size(), 47u);

  EXPECT_EQ(GameState::state, gameStates::Menu);
  // The menu clones do not carry this tag; a running character appears only with a restart.
  EXPECT_FALSE(platform::scene::findByTag("Player"));
}

TEST(StartupTest, StateReachesMenuAtTheSecondFrame) {
  GameFixture game;
  // Each frame moves the sequence one state on, so the intermediate InitMenu can be seen only
  // after exactly one frame.
  game.start(1);
  EXPECT_EQ(GameState::state, gameStates::InitMenu);
  game.run(1);
  EXPECT_EQ(GameState::state, gameStates::Menu);
  game.run(5);
  EXPECT_EQ(GameState::state, gameStates::Menu);
}

TEST(StartupTest, FreshStoreGetsItsDefaultsAndNothingElse) {
  GameFixture game;
  game.start(3);
  struct Expect {
    const char* key;
    const char* type;
    const char* text;
  };
  const Expect rows[] = {
      {"World.index", "int", "300"},
      {"World.name", "text", "Urban city"},
      {"World.nickname", "text", "default"},
      {"World.gravity", "float", "-9.8"},
      {"Player", "int", "1"},
      {"Player100Available", "int", "1"},
      {"Character.scrollspeed", "float", "3.0"},
  };
  for (const Expect& e : rows) {
    auto row = game.storedRow(e.key);
    // Stops before the row is read, since a missing one has no type or text to compare.
    ASSERT_TRUE(row) << e.key;
    EXPECT_EQ(row->type, e.type) << e.key;
    if (std::string(e.type) == "float") {
      // Floats are compared as numbers because the same value can be written as text in more than
      // one way.
      EXPECT_NEAR(std::stod(row->text), std::stod(e.text), 1e-5) << e.key;
    } else {
      EXPECT_EQ(row->text, e.text) << e.key;
    }
  }
  auto id = game.storedRow("uniqueid");
  ASSERT_TRUE(id);
  // The identifier is random-looking text that cannot be compared with a fixed value, so only its
  // form is checked: 32 lower-case hexadecimal digits.
  ASSERT_EQ(id->text.size(), 32u);
  for (char c : id->text) EXPECT_TRUE(std::isdigit(c) || (c >= 'a' && c <= 'f'));
  // Start-up must leave these keys unwritten. The try count, for one, gets its row from the play
  // set-up of the first run.
  for (const char* absent : {"coins", "VelmoraHighscore", "tryCount"}) {
    EXPECT_FALSE(game.storedRow(absent)) << absent;
  }
}

}  // namespace
}  // namespace velmora::game

namespace velmora::game {
namespace {

// One stored world and what the launch must make of it. The strings and the gravity go into the
// store; lightOn is only expected.
struct StoredWorldCase {
  const char* name;
  const char* world;
  const char* nickname;
  float gravity;
  bool lightOn;
};

class StartupWorld : public ::testing::TestWithParam<StoredWorldCase> {};

// A relaunch plays in the stored world from the first run on: its gravity and its main light.
TEST_P(StartupWorld, TheStoredWorldAppliesAtLaunch) {
  const StoredWorldCase& c = GetParam();
  // The rows have to be in the store before start(), because the launch reads the world from
  // there.
  tests::GameFixture game;
  game.storeString("World.name", c.world);
  game.storeString("World.nickname", c.nickname);
  game.storeFloat("World.gravity", c.gravity);
  // The index is the same in all cases, so the differing results for light and gravity must come
  // from the other three rows.
  game.store("World.index", 200);
  game.start();
  // The stored number is used as it stands, including the -5.5 of the OddGravity case.
  EXPECT_FLOAT_EQ(platform::gravity().y, c.gravity);
  EXPECT_EQ(platform::scene::find("Directional Light").isActive(), c.lightOn);
}

INSTANTIATE_TEST_SUITE_P(
    Worlds, StartupWorld,
    ::testing::Values(StoredWorldCase{"Moon", "To the moon and back", "moon", -3.2f, true},
                      StoredWorldCase{"Night", "Urban city night", "urbannight", -9.8f, false},
                      StoredWorldCase{"OddGravity", "Candyland", "candy", -5.5f, true}),
    [](const ::testing::TestParamInfo<StoredWorldCase>& info) {
      // GoogleTest accepts only letters, digits and underscores in these names and they must be
      // unique, so the world names with their spaces would not do.
      return std::string(info.param.name);
    });

}  // namespace
}  // namespace velmora::game
