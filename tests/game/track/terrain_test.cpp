// Terrain generation: positions and levels of a fresh track, the first level change by speed,
// the level-change bounds, world rules, coins, the recycling of the oldest pair and the reuse of
// blocks that left the track.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <unordered_set>
#include <vector>

#include "game/state/game_state.hpp"
#include "game/state/helper.hpp"
#include "platform/scene.hpp"
#include "platform/settings.hpp"
#include "support/game_fixture.hpp"

namespace velmora::game {
namespace {

using tests::GameFixture;

// The terrain level of a top block, from its height (a level-n block is 2n + 2 high).
int levelOf(platform::Object top) {
  return static_cast<int>(std::lround((top.worldScale().y - 2) / 2));
}

// The top blocks of the track, oldest first, skipping blocks waiting to be destroyed.
std::vector<platform::Object> topBlocks() {
  std::vector<platform::Object> out;
  platform::Object folder = platform::scene::find("TerrainObjectsFolder");
  for (int i = 1; i < folder.childCount(); i += 2) out.push_back(folder.child(i));
  return out;
}

// Lays a fresh track with the given stored speed and world, and runs the end of frame.
std::vector<platform::Object> freshTrack(GameFixture& game, float speed,
                                         const char* world = "Urban city") {
  platform::settings::setFloat("Character.scrollspeed", speed);
  platform::settings::setString("World.name", world);
  game.controller().initTerrain();
  game.run(1);
  return topBlocks();
}

TEST(TerrainTest, FirstLevelChangeFollowsTheStoredSpeed) {
  GameFixture game;
  game.start(2);
  struct Case {
    float speed;
    int firstChange;
  };
  // 2 x speed rounded half to even: 1, 6 (6.2), 12, 6; 2.5 x 2 = 5.
  const Case cases[] = {{0.5f, 1}, {3.1f, 6}, {6, 12}, {3, 6}, {2.5f, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.speed);
    auto tops = freshTrack(game, c.speed);
    ASSERT_EQ(tops.size(), 80u);
    for (platform::Object top : tops) {
      const int n = std::stoi(top.name().substr(8));
      if (n < c.firstChange) {
        EXPECT_EQ(levelOf(top), 0) << n;
      } else if (n == c.firstChange) {
        EXPECT_EQ(levelOf(top), 1) << n;
      }
    }
  }
}

TEST(TerrainTest, FreshTrackNumbersPositionsAndFirstObstacle) {
  GameFixture game;
  game.start(2);
  auto tops = freshTrack(game, 3);
  ASSERT_EQ(tops.size(), 80u);
  for (int i = 0; i < 80; ++i) {
    const int n = i - 39;
    EXPECT_EQ(tops[static_cast<std::size_t>(i)].name(), "Terrain_" + std::to_string(n));
    EXPECT_FLOAT_EQ(tops[static_cast<std::size_t>(i)].position().x, 2.0f * n + 2);
  }
  GameController& gc = game.controller();
  EXPECT_EQ(gc.currentTerrainNumber, 40);
  // The first obstacle always stands on position 8, at x = 18.
  bool onEight = false;
  platform::Object pool = platform::scene::find("ObstacleObjectsFolder");
  for (platform::Object o : GameFixture::children(pool)) {
    if (o.isActive() && std::fabs(o.position().x - 18) < 1e-4f) onEight = true;
  }
  EXPECT_TRUE(onEight);
}

TEST(TerrainTest, LevelChangeBoundsRoundHalfToEven) {
  GameFixture game;
  game.start(2);
  GameController& gc = game.controller();
  struct Case {
    int count;
    int minTer;
    int maxTer;
  };
  const Case cases[] = {{0, 4, 12},  {2, 4, 12}, {6, 2, 11}, {10, 2, 10},
                        {11, 1, 10}, {57, 1, 3}, {200, 1, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    for (int from = 0; from <= 3; ++from) {
      gc.obstacleCount = c.count;
      gc.currentTerrainLevel = from;
      gc.currentTerrainNumber = 100;
      gc.newTerrainLevel();
      EXPECT_EQ(gc.minTer, c.minTer);
      EXPECT_EQ(gc.maxTer, c.maxTer);
      EXPECT_GE(gc.nextTerrainLevelChange, 100 + c.minTer);
      EXPECT_LE(gc.nextTerrainLevelChange, 100 + c.maxTer);
      const int expected = from == 0 ? 1 : (from == 3 ? 2 : -1);
      if (expected >= 0) {
        EXPECT_EQ(gc.currentTerrainLevel, expected);
      } else {
        EXPECT_LE(std::abs(gc.currentTerrainLevel - from), 1);
      }
    }
  }
}

TEST(TerrainTest, WorldsChooseBlocksTurnsAndLight) {
  GameFixture game;
  game.start(2);
  GameController& gc = game.controller();
  struct Case {
    const char* world;
    bool light;
    bool turns;
    bool levelStaysZero;
  };
  const Case cases[] = {{"Marathon", true, false, true},
                        {"Urban city night", false, true, false},
                        {"Urban city", true, true, false},
                        {"To the moon and back", true, true, false},
                        {"Candyland", true, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.world);
    auto tops = freshTrack(game, 3, c.world);
    EXPECT_EQ(gc.worldLight.isActive(), c.light);
    bool anyTurned = false, anyRaised = false;
    for (platform::Object top : tops) {
      platform::Vec3 e = top.eulerDegrees();
      if (std::fabs(e.y) > 1e-3f) anyTurned = true;
      EXPECT_NEAR(std::fmod(e.y + 1e-3f, 90.0f), 0, 2e-3f);
      if (levelOf(top) != 0) anyRaised = true;
    }
    EXPECT_EQ(anyTurned, c.turns);
    EXPECT_EQ(!anyRaised, c.levelStaysZero);
  }
}

TEST(TerrainTest, CoinsOnlyAfterObstaclesAndNeverOnAnObstaclePosition) {
  GameFixture game;
  game.start(2);
  // Coins of the start-up track stay until a restart; clear them to look at one track.
  for (platform::Object coin : game.allNamed("CoinObj")) platform::scene::destroy(coin);
  freshTrack(game, 3);
  std::vector<platform::Object> coins = game.allNamed("CoinObj");
  std::vector<float> obstacleX;
  platform::Object pool = platform::scene::find("ObstacleObjectsFolder");
  for (platform::Object o : GameFixture::children(pool))
    if (o.isActive()) obstacleX.push_back(o.position().x);
  for (platform::Object coin : coins) {
    // Position 8 (x = 18) is the first obstacle; nothing before it carries a coin.
    EXPECT_GT(coin.position().x, 18);
    for (float x : obstacleX) EXPECT_GT(std::fabs(coin.position().x - x), 1e-3f);
    EXPECT_GE(coin.position().y, 0.5f - 1e-4f);
    EXPECT_LE(coin.position().y, 6.0f + 1e-4f);
    EXPECT_FLOAT_EQ(coin.position().z, 0.5f);
  }
}

TEST(TerrainTest, OldestPairIsRecycledJustBelowTheLeftEnd) {
  GameFixture game;
  game.start(2);
  GameController& gc = game.controller();
  freshTrack(game, 3);
  platform::Object folder = platform::scene::find("TerrainObjectsFolder");
  struct Case {
    float x;
    bool recycled;
  };
  const Case cases[] = {{-80, false}, {-80.01f, true}};
  for (const Case& c : cases) {
    const int last = gc.currentTerrainNumber;
    folder.child(0).setPosition({c.x, -5, 0.5f});
    gc.updateTerrain();
    EXPECT_EQ(gc.currentTerrainNumber, c.recycled ? last + 1 : last) << c.x;
    game.run(1);  // the recycled pair has left the track by the end of the frame
    EXPECT_EQ(folder.childCount(), 160);
    if (c.recycled) {
      EXPECT_EQ(folder.child(159).name(), "Terrain_" + std::to_string(last + 1));
      EXPECT_FLOAT_EQ(folder.child(159).position().x, folder.child(157).position().x + 2);
    }
  }
  // With fewer than two blocks nothing happens.
  for (int i = 0; i < folder.childCount(); ++i) platform::scene::destroy(folder.child(i));
  game.run(1);
  gc.updateTerrain();
  EXPECT_EQ(folder.childCount(), 0);
}

// Blocks that leave the track (a recycled pair, a restart) are laid again: the objects of the
// track level off instead of being made anew every time, and a track laid from reused blocks is
// the track a fresh one is (numbers, grid, found by the scrolling and the built-in player, solid).
TEST(TerrainTest, RestartsAndRecyclesLayTheTrackFromReusedBlocks) {
  GameFixture game;
  game.start(2);
  GameController& gc = game.controller();
  freshTrack(game, 3);
  platform::Object folder = platform::scene::find("TerrainObjectsFolder");
  std::unordered_set<std::uint32_t> seen;
  auto note = [&] {
    for (int i = 0; i < folder.childCount(); ++i) seen.insert(folder.child(i).id());
  };
  note();
  for (int round = 0; round < 12; ++round) {
    gc.initTerrain();
    game.run(1);
    note();
    for (int pair = 0; pair < 10; ++pair) {
      folder.child(0).setPosition({-81, -5, 0.5f});
      gc.updateTerrain();
      game.run(1);
      note();
    }
  }
  // Each of the five block templates fills at most the track's 80 positions; made anew, the
  // blocks of 12 tracks and 120 pairs would be about 2,000 objects.
  EXPECT_LE(seen.size(), 400u);

  auto tops = topBlocks();
  ASSERT_EQ(tops.size(), 80u);
  const int first = std::stoi(tops.front().name().substr(8));
  for (int i = 0; i < 80; ++i) {
    platform::Object top = tops[static_cast<std::size_t>(i)];
    SCOPED_TRACE(top.name());
    EXPECT_EQ(top.name(), "Terrain_" + std::to_string(first + i));
    EXPECT_TRUE(top.isActiveInScene());
    EXPECT_EQ(top.tag(), "Scrollable");
    EXPECT_EQ(top.parent(), folder);
    if (i > 0)
      EXPECT_NEAR(top.position().x, tops[static_cast<std::size_t>(i) - 1].position().x + 2, 1e-3f);
    platform::Object base = folder.child(2 * i);
    EXPECT_EQ(base.name(), "TerrainBase_" + std::to_string(first + i));
    EXPECT_NEAR(base.position().x, top.position().x, 1e-4f);
    EXPECT_FLOAT_EQ(base.position().y, -5);
  }
  // The searches see the track's blocks and none of the parked ones.
  std::vector<platform::Object> scrollable;
  platform::scene::findAllByTag("Scrollable", scrollable);
  int blocks = 0;
  for (platform::Object o : scrollable)
    if (o.name().find("Terrain") != std::string::npos) ++blocks;
  EXPECT_EQ(blocks, 160);

  // A run on reused blocks: the character walks in and stands on them.
  gc.gameRestart();
  game.run(150);
  ASSERT_TRUE(gc.Player);
  EXPECT_TRUE(Helper::getGrounded());
  EXPECT_GT(gc.Player.position().y, 0.4f);
}

}  // namespace
}  // namespace velmora::game
