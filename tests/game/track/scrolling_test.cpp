// Scrolling of blocks, coins and scenery, the scenery wraps, the vehicles, and the coins.

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "game/state/game_state.hpp"
#include "game/state/helper.hpp"
#include "game/track/coin_controller.hpp"
#include "platform/clock.hpp"
#include "platform/scene.hpp"
#include "platform/settings.hpp"
#include "support/game_fixture.hpp"

namespace velmora::game {
namespace {

using tests::GameFixture;

// Frames of 0.02 s keep the expected distances short: speed 3 moves a block by 3 * 0.02 = 0.06 per
// frame.
tests::HeadlessRuntime::Options fiftyHertz() {
  tests::HeadlessRuntime::Options options;
  options.frameTime = 0.02f;
  return options;
}

// Skips pieces that are inactive themselves or through a parent. Without a match it returns an
// empty object, which tests as false, so callers can assert on it.
platform::Object firstNamed(GameFixture& game, std::string_view name) {
  for (platform::Object o : game.allNamed(name))
    if (o.isActiveInScene()) return o;
  return {};
}

TEST(ScrollingTest, DistancesPerFrameAtSpeedThree) {
  GameFixture game(fiftyHertz());
  game.start(2);
  GameController& gc = game.controller();
  ASSERT_FLOAT_EQ(platform::frameTime(), 0.02f);
  Helper::setSpeed(3);
  // Bases and tops alternate in this folder, with the tops at odd indices, so child 41 is a top
  // block.
  platform::Object block = platform::scene::find("TerrainObjectsFolder").child(41);
  platform::Object house = firstNamed(game, "Houses(Clone)");
  platform::Object police = platform::scene::findByName("PoliceCar");
  platform::Object heli = firstNamed(game, "Helicopter(Clone)");
  ASSERT_TRUE(house && police && heli);
  // At x = 10 all three are far from the wrap limits, so the change in x is purely the distance
  // scrolled.
  house.setPosition({10, -3, 10});
  police.setPosition({10, -1.9f, 9});
  heli.setPosition({10, 7, 6.5f});
  const float bx = block.position().x;
  const float rotor = heli.findChild("Rotor").eulerDegrees().y;

  // Called directly instead of through game.run, so everything moves exactly once and gameTime is
  // still the same when the expected bob is worked out below.
  gc.scrollScreen();
  EXPECT_NEAR(block.position().x - bx, -0.06f, 1e-5f);
  // Houses move at half the track's speed, 1.5 * 0.02 = 0.03, which makes them look farther away.
  EXPECT_NEAR(house.position().x - 10, -0.03f, 1e-5f);
  EXPECT_NEAR(police.position().x - 10, -0.15f, 1e-5f);
  // The helicopter covers (2 + 1.5) * 0.02 = 0.07. The added 1.5 does not depend on the track's
  // speed.
  EXPECT_NEAR(heli.position().x - 10, -(3 / 1.5f + 1.5f) * 0.02f, 1e-5f);
  // The bob is 2 sin(4t) units per second: 0.04 sin(4t) in a frame of 0.02 s.
  EXPECT_NEAR(heli.position().y - 7, 2 * std::sin(4 * platform::gameTime()) * 0.02f, 1e-5f);
  // Adding 360 before fmod copes with an angle that passed zero: from 358 to 2 the difference is
  // -356, which becomes 4.
  EXPECT_NEAR(std::fmod(heli.findChild("Rotor").eulerDegrees().y - rotor + 360, 360.0f), 4, 1e-3f);
}

TEST(ScrollingTest, SceneryWrapsAtMinus120AndRoadsAtMinus30) {
  GameFixture game(fiftyHertz());
  game.start(2);
  GameController& gc = game.controller();
  // With speed 0 a house or road stays put, so a change in x can only come from the wrap.
  Helper::setSpeed(0);
  platform::Object house = firstNamed(game, "Houses(Clone)");
  platform::Object road = firstNamed(game, "Road(Clone)");
  struct Case {
    platform::Object piece;
    float from;
    float to;
  };
  // A wrap adds the length of the whole band: 240 for houses (20 pieces of 12) and 80 for roads
  // (20 of 4). That keeps the overshoot, -121 to 119, and so the spacing. A piece exactly on the
  // limit is not moved yet.
  Case cases[] = {
      {house, -121, 119}, {house, -120, -120}, {road, -30.2f, 49.8f}, {road, -30, -30}};
  for (Case& c : cases) {
    c.piece.setPosition({c.from, -3, 10});
    gc.scrollScreen();
    EXPECT_NEAR(c.piece.position().x, c.to, 1e-4f) << c.piece.name() << " from " << c.from;
  }
}

TEST(ScrollingTest, PoliceCarFlashesRedThenBlue) {
  GameFixture game(fiftyHertz());
  game.start(2);
  GameController& gc = game.controller();
  Helper::setSpeed(0);
  platform::Object police = platform::scene::findByName("PoliceCar");
  ASSERT_TRUE(police.findChild("Light").hasLight());
  for (int i = 0; i < 20; ++i) {
    gc.scrollScreen();
    const float s = std::sin(20 * platform::gameTime());
    // The sign of the sine picks the side the car is mirrored to. Two separate checks leave a sine
    // of exactly 0 open.
    if (s > 0) {
      EXPECT_GT(police.localScale().z, 0);
    }
    if (s < 0) {
      EXPECT_LT(police.localScale().z, 0);
    }
    game.run(1);
  }
  // Over a full period of the light both colours have shown.
  std::set<int> reds;
  // One period of sin(20t) lasts about 0.314 s, and 20 frames of 0.02 s cover 0.4 s, so both
  // halves are sampled.
  for (int i = 0; i < 20; ++i) {
    gc.scrollScreen();
    reds.insert(police.findChild("Light").light().color().r);
    game.run(1);
  }
  EXPECT_EQ(reds, (std::set<int>{0, 255}));
}

TEST(ScrollingTest, CoinsBobAndArePickedUpOnlyByALivePlayer) {
  GameFixture game;
  game.start(2);
  GameController& gc = game.controller();
  gc.gameRestart();
  game.run(3);
  std::vector<platform::Object> coins = game.allNamed("CoinObj");
  ASSERT_GE(coins.size(), 1u);
  platform::Object coin = coins.front();
  ASSERT_EQ(coin.tag(), "Scrollable");
  EXPECT_TRUE(coin.collider().isTrigger());
  EXPECT_TRUE(coin.rigidBody().isKinematic());

  const float y = coin.position().y;
  // The expected step, sin(4t) / 50, contains no frame time, unlike the helicopter's bob: it is a
  // distance per call.
  gc.moveCollectable();
  EXPECT_NEAR(coin.position().y - y, std::sin(4 * platform::gameTime()) / 50, 1e-5f);

  CoinController* behaviour = coin.behaviour<CoinController>();
  ASSERT_TRUE(behaviour);
  platform::Object other = platform::scene::find("GroundPlane");
  // The two refused touches, by the ground and by a dead player, come before the accepted one
  // because a pickup changes the coin for good.
  behaviour->onTriggerBegin(other);
  EXPECT_EQ(coin.name(), "CoinObj");

  // Menu counts as dead in the state table, so even the player's touch must leave the coin alone.
  GameState::Change(gameStates::Menu);
  behaviour->onTriggerBegin(gc.Player);
  EXPECT_EQ(coin.name(), "CoinObj");

  GameState::Change(gameStates::Play);
  const int wallet = Helper::getCoins();
  behaviour->onTriggerBegin(gc.Player);
  EXPECT_EQ(coin.name(), "CoinObjCollected");
  // Losing the Scrollable tag takes the coin out of searches for that tag. The object itself
  // stays, parked at 127, for the burst at death.
  EXPECT_EQ(coin.tag(), "Untagged");
  EXPECT_EQ(Helper::getCoins(), wallet + 1);
  EXPECT_EQ(coin.position(), (platform::Vec3{127, 127, 127}));
}

TEST(ScrollingTest, CollectedCoinsBurstOutOfTheDeadPlayerAndFallAway) {
  GameFixture game;
  game.start(2);
  GameController& gc = game.controller();
  gc.gameRestart();
  game.run(130);
  // Make many collected coins to see the ranges of the burst.
  std::vector<platform::Object> coins;
  for (int i = 0; i < 40; ++i) {
    // Name and place copy what a real pickup leaves behind, so these clones pass for coins the
    // player has collected.
    platform::Object coin =
        platform::scene::clone(gc.Collectables[1], {127, 127, 127}, platform::Quat{});
    coin.addBehaviour<CoinController>();
    coin.setName("CoinObjCollected");
    coins.push_back(coin);
  }
  game.run(1);
  for (platform::Object coin : coins) coin.setTag("Untagged");
  // Entering this state sets off the burst. Within one frame the coins lose their colliders and
  // stop being kinematic, so that physics can move them.
  GameState::Change(gameStates::InitDeath);
  game.run(1);
  std::set<int> zs;
  for (platform::Object coin : coins) {
    CoinController* behaviour = coin.behaviour<CoinController>();
    ASSERT_TRUE(behaviour->explodeCoins);
    EXPECT_FALSE(coin.hasCollider());
    EXPECT_FALSE(coin.rigidBody().isKinematic());
  }
  game.run(1);
  for (platform::Object coin : coins) {
    platform::Vec3 v = coin.rigidBody().velocity();
    // The launch is random, so only its ranges can be checked, with 40 coins as the sample. The
    // 0.01 margins allow for rounding.
    EXPECT_GE(v.x, -5.01f);
    EXPECT_LE(v.x, 4.01f);
    EXPECT_GE(v.y, 4.5f);
    EXPECT_LE(v.y, 9.01f);
    EXPECT_LE(v.z, 0.01f);
    EXPECT_GE(v.z, -1.01f);
  }
  game.run(240);
  // The handle of a destroyed object tests as false. The 240 frames give even the highest coins
  // time to fall below -5.
  for (platform::Object coin : coins) EXPECT_FALSE(coin) << "a burst coin is removed below -5";
}

}  // namespace
}  // namespace velmora::game
