// The contact rules of the player controller and its death effect.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "engine/headless/recording_audio.hpp"
#include "game/player/player_controller.hpp"
#include "game/state/game_state.hpp"
#include "game/state/helper.hpp"
#include "player_scene.hpp"
#include "support/case_names.hpp"
#include "support/log_lines.hpp"

namespace velmora::tests {
namespace {

using game::GameState;
using game::gameStates;
using game::Helper;
using platform::Vec3;

// Counts over the whole recorded event list, so the result covers everything played since the
// runtime started. That is how a test tells one splash from two after repeated deaths.
int splashes(HeadlessRuntime& rt) {
  int n = 0;
  for (const auto& e : rt.audio().events())
    if (e.kind == engine::RecordingAudio::Event::Kind::OneShot && e.clip == "Sounds/splash") ++n;
  return n;
}

// Compares the full name including "(Clone)", so only spawned splatters count and an object named
// plain "FX_BloodSplatter" does not.
std::vector<platform::Object> bloodClones() {
  std::vector<platform::Object> all, blood;
  platform::scene::findAll(all);
  for (platform::Object o : all)
    if (o.name() == "FX_BloodSplatter(Clone)") blood.push_back(o);
  return blood;
}

// Adds no collider or body: the tests hand these objects straight to onContactBegin, so only name,
// position and scale describe them. The scale gives the height, so a block at y -1 with scale 2
// has its top at -1 + 2 / 2 = 0.
platform::Object makeObject(const char* name, Vec3 position, Vec3 scale) {
  platform::Object o = platform::scene::create(name);
  o.setPosition(position);
  o.setLocalScale(scale);
  return o;
}

struct ContactCase {
  const char* what;
  const char* other;
  Vec3 otherPosition;
  // Together with otherPosition this sets the top face. For "TerrainBase_7" it is -5 + 6 / 2 = -2,
  // so a character centred at -2.5 is half a unit below it and dies.
  Vec3 otherScale;
  // Height of the character's centre. The runner is one unit high, so at 0.5 its bottom just meets
  // a top at 0. On terrain -0.2 is harmless and -0.21 deadly, while a trampoline with its top at
  // 0.5 bounces at 0.5 and kills at 0.49.
  float playerY;
  // Degrees about z. 70 and 290 are still harmless, 71 and 289 deadly, and this holds for other
  // objects such as "CoinObj" too. A tilt death on a top face still sets the grounded flag.
  float tilt;
  int deaths;     // InitDeath set, splashes and blood clones
  bool grounded;  // the grounded flag afterwards (false before the contact)
  bool bounced;   // thrown up by the relative speed
  bool rising = false;  // the character still moving up (just after a take-off), not coming down
  friend void PrintTo(const ContactCase& c, std::ostream* os) { *os << c.what; }
};

class PlayerContacts : public ::testing::TestWithParam<ContactCase> {};

// Feeds one made-up contact to the controller and checks its effects: relative speed, state,
// splash, splatter, grounded flag and bounce.
TEST_P(PlayerContacts, Rules) {
  const ContactCase& c = GetParam();
  // With no block and no gravity the physics brings no contact or fall of its own, so what is
  // checked comes from the contact handed in below.
  PlayerScene s({.ground = false, .gravity = 0});
  s.run(1);
  platform::Object other = makeObject(c.other, c.otherPosition, c.otherScale);
  s.runner().setPosition({0, c.playerY, 0.5f});
  s.runner().setEulerDegrees({0, 0, c.tilt});
  // Cleared first, so a true flag afterwards can only come from the contact.
  Helper::setGrounded(false);
  const float vyBefore = s.runner().rigidBody().velocity().y;
  // The other body's velocity relative to the character: coming down at 6 (or rising at 6).
  s.player().onContactBegin({other, {0, c.rising ? -6.0f : 6.0f, 8}});

  // The length of (0, 6, 8) is sqrt(36 + 64) = 10. The sign of the 6 does not matter, so rising
  // and falling rows share this value.
  EXPECT_FLOAT_EQ(Helper::getRelativeVelocity(), 10) << c.what;
  // The state only shows whether a death happened. The two counts after it show that it happened
  // once, even when tilt and height are both at fault.
  EXPECT_EQ(GameState::state, c.deaths > 0 ? gameStates::InitDeath : gameStates::Play) << c.what;
  EXPECT_EQ(splashes(s.rt()), c.deaths) << c.what;
  EXPECT_EQ(static_cast<int>(bloodClones().size()), c.deaths) << c.what;
  EXPECT_EQ(Helper::getGrounded(), c.grounded) << c.what;
  // A bounce adds the relative speed of 10 to the upward velocity. Comparing the difference keeps
  // any earlier velocity out of the result.
  EXPECT_NEAR(s.runner().rigidBody().velocity().y - vyBefore, c.bounced ? 10 : 0, 1e-4) << c.what;
}

// The block "Terrain_7" is two units high with its centre at y = -1: its top is at 0.
INSTANTIATE_TEST_SUITE_P(
    Table, PlayerContacts,
    ::testing::Values(
        ContactCase{
            "upright landing", "Terrain_7", {3, -1, 0.5f}, {2, 2, 1}, 0.5f, 0, 0, true, false},
        // A side contact is not deadly up to 0.2 below the top, and never grounds.
        ContactCase{"exactly 0.2 below the top",
                    "Terrain_7",
                    {3, -1, 0.5f},
                    {2, 2, 1},
                    -0.2f,
                    0,
                    0,
                    false,
                    false},
        ContactCase{"lower than 0.2 below",
                    "Terrain_7",
                    {3, -1, 0.5f},
                    {2, 2, 1},
                    -0.21f,
                    0,
                    1,
                    false,
                    false},
        ContactCase{"centre just below the top",
                    "Terrain_7",
                    {3, -1, 0.5f},
                    {2, 2, 1},
                    -0.1f,
                    0,
                    0,
                    false,
                    false},
        ContactCase{"bottom a little into the top face",
                    "Terrain_7",
                    {3, -1, 0.5f},
                    {2, 2, 1},
                    0.3f,
                    0,
                    0,
                    true,
                    false},
        ContactCase{"top face touched while rising from a jump",
                    "Terrain_7",
                    {3, -1, 0.5f},
                    {2, 2, 1},
                    0.5f,
                    0,
                    0,
                    false,
                    false,
                    true},
        ContactCase{
            "base block side", "TerrainBase_7", {3, -5, 0.5f}, {2, 6, 1}, -2.5f, 0, 1, false, false},
        ContactCase{
            "tilt exactly 70", "Terrain_7", {3, -1, 0.5f}, {2, 2, 1}, 0.5f, 70, 0, true, false},
        ContactCase{
            "tilt exactly 290", "Terrain_7", {3, -1, 0.5f}, {2, 2, 1}, 0.5f, 290, 0, true, false},
        ContactCase{"tilt 71", "Terrain_7", {3, -1, 0.5f}, {2, 2, 1}, 0.5f, 71, 1, true, false},
        ContactCase{"tilt 289", "Terrain_7", {3, -1, 0.5f}, {2, 2, 1}, 0.5f, 289, 1, true, false},
        // Tilted and below the top at once: still one death, one splash, one splatter.
        ContactCase{
            "double fault", "Terrain_7", {3, -1, 0.5f}, {2, 2, 1}, -0.5f, 120, 1, false, false},
        ContactCase{"on top of a trampoline",
                    "Trampoline(Clone)",
                    {3, 0, 0.5f},
                    {1, 1, 1},
                    0.5f,
                    0,
                    0,
                    false,
                    true},
        ContactCase{"side of a trampoline",
                    "Trampoline(Clone)",
                    {3, 0, 0.5f},
                    {1, 1, 1},
                    0.49f,
                    0,
                    1,
                    false,
                    false},
        ContactCase{
            "obstacle", "ObstacleFence1(Clone)", {3, 0, 0.5f}, {1, 1, 1}, 0.5f, 0, 1, false, false},
        ContactCase{"anything else", "CoinObj", {3, 0, 0.5f}, {1, 1, 1}, 0.5f, 0, 0, false, false},
        ContactCase{"anything else, tilted",
                    "CoinObj",
                    {3, 0, 0.5f},
                    {1, 1, 1},
                    0.5f,
                    90,
                    1,
                    false,
                    false}),
    CaseNames());

// The top is the centre plus half the scaled height: 2 + 1.5 / 2 = 2.75. The stretched y scale
// shows that the scale is taken into account.
TEST(PlayerDeath, SplatterSitsOnTopOfTheCharacter) {
  PlayerScene s({.ground = false, .gravity = 0});
  s.run(1);
  s.runner().setPosition({1, 2, 0.5f});
  s.runner().setLocalScale({1, 1.5f, 1});
  s.player().doDeath();
  // Stops the test here on a wrong count, because the next line reads element 0.
  ASSERT_EQ(bloodClones().size(), 1u);
  EXPECT_EQ(s.player().blood, bloodClones()[0]);
  Vec3 p = s.player().blood.position();
  EXPECT_FLOAT_EQ(p.x, 1);
  EXPECT_FLOAT_EQ(p.y, 2.75f);
  EXPECT_FLOAT_EQ(p.z, 0.5f);
  // The body's death has begun: a second call (its tumbling pieces) neither splashes again nor
  // takes the game-over screen back to the death.
  GameState::Change(gameStates::Menu);
  s.player().doDeath();
  EXPECT_EQ(GameState::state, gameStates::Menu);
  // The count includes both doDeath calls, so 1 means that the second was silent.
  EXPECT_EQ(splashes(s.rt()), 1);
}

// In the Menu state each contact carries something that would act during play: the obstacle kills,
// the tilt of 120 kills, and the block's top at 0 under a character centred at 0.5 would ground
// it.
TEST(PlayerDeath, ContactsOfADeadBodyChangeNothing) {
  PlayerScene s({.ground = false, .gravity = 0});
  s.run(1);
  GameState::Change(gameStates::Menu);
  // Without this the last check could not tell a contact that grounds from a flag that was already
  // set.
  Helper::setGrounded(false);
  platform::Object obstacle = makeObject("ObstacleFence1(Clone)", {3, 0, 0.5f}, {1, 1, 1});
  platform::Object block = makeObject("Terrain_3", {0, -1, 0.5f}, {2, 2, 1});
  s.runner().setEulerDegrees({0, 0, 120});
  s.player().onContactBegin({obstacle, {0, 6, 8}});
  s.player().onContactBegin({block, {0, 6, 8}});
  EXPECT_EQ(GameState::state, gameStates::Menu);
  EXPECT_EQ(splashes(s.rt()), 0);
  EXPECT_TRUE(bloodClones().empty());
  EXPECT_FALSE(Helper::getGrounded());
}

// Both assets are left out of the scene's folder. The death must still change the state, without a
// sound or a splatter object.
TEST(PlayerDeath, MissingSplatterAndSplashLeaveTheDeathSilentAndPlain) {
  PlayerScene s({.bloodTemplate = false, .splashSound = false});
  s.run(1);
  s.player().doDeath();
  // The repeated death and the frames after it give a second log line the chance to appear, which
  // the counts below would show.
  s.player().doDeath();
  s.run(5);
  EXPECT_EQ(GameState::state, gameStates::InitDeath);
  EXPECT_TRUE(bloodClones().empty());
  // With no template to spawn from, the handle stays empty, so code that uses it has to test it
  // first.
  EXPECT_FALSE(s.player().blood);
  // The missing sound and the missing splatter are named once each in the log.
  EXPECT_EQ(logLinesWith(s.rt().dataDir(), "Sounds/splash"), 1);
  EXPECT_EQ(logLinesWith(s.rt().dataDir(), "FX_BloodSplatter"), 1);
}

}  // namespace
}  // namespace velmora::tests
