// Obstacle placement from the pools: interval bounds with the speed floors, one replacement per
// placement, the obstacle sets per world, the return to the pool, and the obstacle behaviour.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "game/state/game_state.hpp"
#include "game/state/helper.hpp"
#include "platform/scene.hpp"
#include "platform/settings.hpp"
#include "support/game_fixture.hpp"

namespace velmora::game {
namespace {

using tests::GameFixture;

platform::Object pool() { return platform::scene::find("ObstacleObjectsFolder"); }

// Draws one interval with a given obstacle count and stored speed, returning the bounds.
std::pair<int, int> drawBounds(GameController& gc, int count, float speed) {
  platform::settings::setFloat("Character.scrollspeed", speed);
  gc.obstacleCount = count;
  gc.currentTerrainNumber = 1000;
  gc.insertObstacle();
  EXPECT_EQ(gc.obstacleCount, count + 1);
  EXPECT_GE(gc.nextObstacle, 1000 + gc.minObs);
  EXPECT_LE(gc.nextObstacle, 1000 + std::max(gc.minObs, gc.maxObs));
  return {gc.minObs, gc.maxObs};
}

TEST(ObstaclesTest, IntervalBoundsRoundHalfToEvenAndFollowTheSpeedFloors) {
  GameFixture game;
  game.start(2);
  GameController& gc = game.controller();
  struct Case {
    int count;
    float speed;
    int minObs;
    int maxObs;
  };
  const Case cases[] = {
      // Speed 0.5 reads as 0: the formulas alone, but never an interval below 1.
      {0, 0.5f, 4, 6},
      {10, 0.5f, 4, 6},   // 3.5 gives 4, 5.8 gives 6
      {25, 0.5f, 3, 6},   // 2.75 gives 3, 5.5 gives 6
      {30, 0.5f, 2, 5},   // 2.5 gives 2, 5.4 gives 5
      {70, 0.5f, 1, 5},   // 0.5 gives 0, raised to 1
      {75, 0.5f, 1, 4},   // 4.5 gives 4
      {200, 0.5f, 1, 2},  // negative, raised to 1; 2
      // The integer read of a float speed truncates: 3 gives floors 3 and 3.
      {70, 3, 3, 5},
      {200, 3.1f, 3, 3},
      {200, 6, 6, 6},
      {200, 2, 1, 2},  // floors 2 and 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " at speed " << c.speed);
    auto [minObs, maxObs] = drawBounds(gc, c.count, c.speed);
    EXPECT_EQ(minObs, c.minObs);
    EXPECT_EQ(maxObs, c.maxObs);
  }
}

// Free (inactive) members of the folder named like a template's clones.
int freeNamed(const std::string& name) {
  int n = 0;
  for (platform::Object o : GameFixture::children(pool()))
    if (!o.isActive() && o.name() == name) ++n;
  return n;
}

TEST(ObstaclesTest, PlacementMakesASpareOnlyForATemplatesLastFreeMember) {
  GameFixture game;
  game.start(2);
  GameController& gc = game.controller();
  platform::settings::setString("World.name", "Marathon");
  platform::Object folder = pool();
  // Every general template starts with its three pool members: placing one of them leaves two
  // free and makes no clone; once a template is down to its last free member, taking it makes
  // a spare, so the template never runs dry.
  bool sawSpare = false, sawNoSpare = false;
  for (int i = 0; i < 60; ++i) {
    const int before = folder.childCount();
    std::vector<platform::Object> wasFree;
    for (platform::Object o : GameFixture::children(folder))
      if (!o.isActive()) wasFree.push_back(o);
    gc.insertObstacle();
    platform::Object placed;
    for (platform::Object o : wasFree)
      if (o.isActive()) placed = o;
    ASSERT_TRUE(placed) << "round " << i;
    EXPECT_EQ(placed.tag(), "ObstacleUndone");
    EXPECT_EQ(placed.position().x, gc.prevTerrainObject.position().x);
    EXPECT_FLOAT_EQ(placed.position().y, static_cast<float>(gc.currentTerrainLevel));
    EXPECT_FLOAT_EQ(placed.position().z, 0.5f * placed.worldScale().z);
    const int freeLeft = freeNamed(placed.name());
    EXPECT_GE(freeLeft, 1) << placed.name();
    if (folder.childCount() == before + 1) {
      sawSpare = true;
      platform::Object spare = folder.child(before);
      EXPECT_EQ(spare.name(), placed.name());
      EXPECT_FALSE(spare.isActive());
      EXPECT_EQ(spare.tag(), "ObstacleReady");
      EXPECT_EQ(freeLeft, 1) << "a spare although " << placed.name() << " had free members";
    } else {
      sawNoSpare = true;
      EXPECT_EQ(folder.childCount(), before);
      EXPECT_GE(freeLeft, 1);
    }
  }
  EXPECT_TRUE(sawSpare);
  EXPECT_TRUE(sawNoSpare);
}

TEST(ObstaclesTest, EachWorldDrawsFromItsSet) {
  GameFixture game;
  game.start(2);
  GameController& gc = game.controller();
  struct Case {
    const char* world;
    bool candy;
  };
  const Case cases[] = {{"Candyland", true}, {"Marathon", false}, {"Urban city", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.world);
    platform::settings::setString("World.name", c.world);
    gc.initTerrain();
    for (int i = 0; i < 30; ++i) gc.insertObstacle();
    int live = 0;
    for (platform::Object o : GameFixture::children(pool())) {
      if (!o.isActive()) continue;
      ++live;
      const bool isCandy = o.name().rfind("ObstacleCandy", 0) == 0;
      EXPECT_EQ(isCandy, c.candy) << o.name();
    }
    EXPECT_GE(live, 30);
  }
}

TEST(ObstaclesTest, ClearingReturnsEveryObstacleToThePoolExceptDefusedOnes) {
  GameFixture game;
  game.start(2);
  GameController& gc = game.controller();
  std::vector<platform::Object> members = GameFixture::children(pool());
  ASSERT_GE(members.size(), 2u);
  // One obstacle made harmless by a retry: see-through and not solid. Back in the pool it would
  // be placed again as a ghost the player runs through.
  platform::Object defused = members[0];
  defused.setActive(true);
  defused.collider().setTrigger(true);
  const int children = pool().childCount();
  gc.clearObstacles();
  game.run(1);
  EXPECT_FALSE(defused);
  EXPECT_EQ(pool().childCount(), children - 1);
  for (platform::Object o : GameFixture::children(pool())) {
    EXPECT_FALSE(o.isActive());
    EXPECT_FALSE(o.collider().isTrigger());
    EXPECT_EQ(o.tag(), "ObstacleReady");
    EXPECT_EQ(o.position(), (platform::Vec3{511, 511, 511}));
  }
}

// The pool covers what a track holds at a time and then stops growing, however many runs.
TEST(ObstaclesTest, ThePoolLevelsOffOverManyRestarts) {
  GameFixture game;
  game.start(2);
  GameController& gc = game.controller();
  auto playRun = [&] {
    gc.gameRestart();
    for (int f = 0; f < 180; ++f) {
      GameState::Change(gameStates::Play);
      Helper::setGrounded(true);
      game.run(1);
    }
  };
  for (int run = 0; run < 5; ++run) playRun();
  const int afterFive = pool().childCount();
  for (int run = 0; run < 15; ++run) playRun();
  const int afterTwenty = pool().childCount();
  // Each run leaves its obstacles on the track at the restart; a pool that made a spare for
  // every placement would grow by several members per run.
  EXPECT_LE(afterTwenty, afterFive + 5) << "after 5 runs " << afterFive;
}

TEST(ObstaclesTest, ObstaclesMoveWithTheTrackAndLeaveBehindOrBelow) {
  GameFixture game;
  game.start(2);
  GameController& gc = game.controller();
  gc.gameRestart();
  game.run(130);
  std::vector<platform::Object> live;
  for (platform::Object o : GameFixture::children(pool()))
    if (o.isActive()) live.push_back(o);
  ASSERT_GE(live.size(), 4u);

  const float x0 = live[0].position().x;
  game.run(1);
  EXPECT_NEAR(live[0].position().x - x0, -3.0f / 60.0f, 1e-4f);

  // A scored obstacle 16 behind and a fallen one go back to the pool; one a retry defused goes.
  live[1].setTag("ObstacleDone");
  live[1].setPosition({-16.5f, 0, 0.5f});
  live[2].setPosition({5, -16.5f, 0.5f});
  live[3].setTag("ObstacleDone");
  live[3].collider().setTrigger(true);
  live[3].setPosition({-16.5f, 0, 0.5f});
  game.run(2);
  for (platform::Object parked : {live[1], live[2]}) {
    ASSERT_TRUE(parked);
    EXPECT_FALSE(parked.isActive());
    EXPECT_EQ(parked.tag(), "ObstacleReady");
    EXPECT_EQ(parked.position(), (platform::Vec3{511, 511, 511}));
    EXPECT_EQ(parked.parent(), pool());
  }
  EXPECT_FALSE(live[3]);

  // While the game counts as dead nothing scores.
  live[0].setPosition({-2, 0, 0.5f});
  GameState::Change(gameStates::Menu);
  game.run(1);
  EXPECT_EQ(live[0].tag(), "ObstacleUndone");
  EXPECT_EQ(Helper::getScore(), 0);
}

}  // namespace
}  // namespace velmora::game
