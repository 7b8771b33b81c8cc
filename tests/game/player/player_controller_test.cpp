// The player controller on a small scene: charging and releasing, the field limits, lane keeping,
// self-righting, the run animation, the rotate buttons and the jump heights that real physics
// gives.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/player/player_controller.hpp"
#include "game/state/game_state.hpp"
#include "game/state/helper.hpp"
#include "platform/clock.hpp"
#include "platform/input.hpp"
#include "player_scene.hpp"
#include "support/case_names.hpp"

namespace velmora::tests {
namespace {

using game::GameState;
using game::gameStates;
using game::Helper;
using platform::Key;
using platform::TouchPhase;
using platform::Vec3;

// Equals the default frame time of PlayerScene, which lets the tests turn frame counts into
// seconds: 30 frames are 0.5 s. A scene with another frameTime needs its own value.
constexpr float kFrame = 1.0f / 60.0f;

// Looks the particle object up by name in the current scene, so it needs a live PlayerScene. A
// jump leaves 8 particles, a refused one 0.
int dustLive() { return platform::scene::findByName("DustParticles").particles().liveCount(); }

// One hold and the power it gives: 30 frames are 0.5 s, times 10 is 5. 180 frames would give 30
// and are cut to 20.
struct ChargeCase {
  int holdFrames;
  float power;
  friend void PrintTo(const ChargeCase& c, std::ostream* os) {
    *os << "hold " << c.holdFrames << " frames";
  }
};

class PlayerCharge : public ::testing::TestWithParam<ChargeCase> {};

// Follows one hold up to the frame before its release, then through the release itself, because
// the live charge and the power used for the jump obey different limits.
TEST_P(PlayerCharge, PowerGrowsTenPerSecondUpToTwenty) {
  PlayerScene s({});
  s.rt().input().press(10, Key::Space);
  s.rt().input().release(10 + GetParam().holdFrames, Key::Space);
  // Ends one frame before the release. For a hold of 30 that is frame 39, 29 frames after the
  // press, so the live charge is 29 / 60 * 10 = 4.83.
  s.run(9 + GetParam().holdFrames);
  // The live charge is not capped.
  EXPECT_NEAR(Helper::getJumpPower(), (GetParam().holdFrames - 1) * kFrame * 10, 1e-3);
  // The release frame: the hold is now complete, the cap is applied and the jump starts.
  s.run(1);
  EXPECT_NEAR(s.player().jumpPower, GetParam().power, 1e-3);
  // Mass 1: the impulse is the take-off speed.
  EXPECT_NEAR(s.runner().rigidBody().velocity().y, GetParam().power, 0.25);
  EXPECT_FALSE(Helper::getGrounded());
  // Hold time and shown power both return to zero, so the next press starts from nothing.
  EXPECT_EQ(s.player().keyHoldtime, 0);
  EXPECT_EQ(Helper::getJumpPower(), 0);
  EXPECT_EQ(dustLive(), 8);
}

INSTANTIATE_TEST_SUITE_P(Holds, PlayerCharge,
                         ::testing::Values(ChargeCase{30, 5}, ChargeCase{60, 10},
                                           ChargeCase{120, 20}, ChargeCase{180, 20}),
                         CaseNames());

// The two conditions that refuse a jump: the grounded flag is off, or the entrance flag is on.
enum class Refusal { Airborne, WalkingIn };
void PrintTo(Refusal r, std::ostream* os) { *os << (r == Refusal::Airborne ? "Airborne" : "WalkingIn"); }

class PlayerRefusedRelease : public ::testing::TestWithParam<Refusal> {};

// The charge starts normally and the refusing flag is set in the middle of the hold, after frame
// 20. The release in frame 40 must then drop the charge instead of keeping it for later.
TEST_P(PlayerRefusedRelease, DropsTheChargeWithoutJumpOrDust) {
  PlayerScene s({});
  s.rt().input().press(10, Key::Space);
  s.rt().input().release(40, Key::Space);
  s.run(20);
  if (GetParam() == Refusal::Airborne) Helper::setGrounded(false);
  if (GetParam() == Refusal::WalkingIn) Helper::setEntrance(true);
  s.run(20);
  EXPECT_EQ(s.player().jumpPower, 0);
  EXPECT_EQ(s.player().keyHoldtime, 0);
  EXPECT_EQ(Helper::getJumpPower(), 0);
  // The tolerance leaves room for the small vertical motion of the running body on its block, yet
  // the 30-frame hold would have given a speed of 5.
  EXPECT_NEAR(s.runner().rigidBody().velocity().y, 0, 0.25);
  EXPECT_EQ(dustLive(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, PlayerRefusedRelease,
                         ::testing::Values(Refusal::Airborne, Refusal::WalkingIn), CaseNames());

// The grounded flag matters at the release, not at the press. The hold counts from frame 10, so 30
// frames give 5; counting from the landing after frame 15 would give only 4.17.
TEST(PlayerController, APressInTheAirReleasedOnTheGroundJumpsWithTheWholeHold) {
  PlayerScene s({});
  s.run(5);
  Helper::setGrounded(false);
  s.rt().input().press(10, Key::Space);
  s.rt().input().release(40, Key::Space);
  s.run(10);
  Helper::setGrounded(true);
  s.run(30);
  EXPECT_NEAR(s.player().jumpPower, 5, 1e-3);
}

// Two overlapping fingers, then a cancelled one. The charge follows the last entry of the frame's
// touch list, so the order in which touches are queued for a frame matters here.
TEST(PlayerController, OnlyTheLastTouchCountsAndACancelDoesNotRelease) {
  PlayerScene s({});
  auto& in = s.rt().input();
  in.touch(10, 0, TouchPhase::Began, {640, 360});
  in.touch(11, 0, TouchPhase::Stationary, {640, 360});
  in.touch(11, 1, TouchPhase::Began, {700, 360});
  // The first finger lifts, but the last one in the list is still down: no release.
  in.touch(30, 0, TouchPhase::Ended, {640, 360});
  in.touch(30, 1, TouchPhase::Stationary, {700, 360});
  in.touch(40, 1, TouchPhase::Ended, {700, 360});
  // Stops one frame before the second finger's release. A hold time above zero proves that the
  // first finger's lift in frame 30 did not end the charge.
  s.run(39);
  EXPECT_GT(s.player().keyHoldtime, 0);
  s.run(1);
  // Timed from the second finger's press in frame 11.
  EXPECT_NEAR(s.player().jumpPower, 29 * kFrame * 10, 1e-3);

  in.touch(60, 2, TouchPhase::Began, {640, 360});
  // Cancelled is not Ended, so the charge keeps growing after frame 70. Had it stopped there it
  // would read 1.67 instead of 3.33.
  in.touch(70, 2, TouchPhase::Cancelled, {640, 360});
  s.run(40);
  // Pressed in frame 60, seen in frame 80.
  EXPECT_NEAR(Helper::getJumpPower(), 20 * kFrame * 10, 1e-3);
}

// The finger lands in the middle of the screen, away from both buttons, and is ignored only
// because btnTrigger is set. The key is not subject to that flag: 30 frames still give 5.
TEST(PlayerController, SpaceWorksWhileARotateButtonIsHeldAndTouchesDoNot) {
  PlayerScene s({});
  s.run(1);
  s.player().btnTrigger = true;
  s.rt().input().touch(10, 0, TouchPhase::Began, {640, 360});
  s.run(10);
  EXPECT_EQ(s.player().keyHoldtime, 0);
  s.rt().input().press(20, Key::Space);
  s.rt().input().release(50, Key::Space);
  s.run(40);
  EXPECT_NEAR(s.player().jumpPower, 5, 1e-3);
}

// The limits are y -1, y 25 and x -10, and a character exactly on one plays on. Leaving above or
// behind also makes the body kinematic, falling below does not. A body already dead is still
// frozen above 25, but its state stays as it was.
struct LimitCase {
  const char* what;
  Vec3 position;
  gameStates before;
  gameStates after;
  bool kinematic;
  friend void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.what; }
};

class PlayerFieldLimits : public ::testing::TestWithParam<LimitCase> {};

TEST_P(PlayerFieldLimits, StrictComparisons) {
  const LimitCase& c = GetParam();
  // Without gravity or ground the position set below is not pulled off the exact limit before it
  // is judged.
  PlayerScene s({.ground = false, .gravity = 0});
  s.run(1);
  GameState::Change(c.before);
  s.runner().setPosition(c.position);
  // A single frame is enough: the limits are checked every frame and not only on contact.
  s.run(1);
  EXPECT_EQ(GameState::state, c.after) << c.what;
  EXPECT_EQ(s.runner().rigidBody().isKinematic(), c.kinematic) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Positions, PlayerFieldLimits,
    ::testing::Values(
        LimitCase{"y exactly -1", {0, -1, 0.5f}, gameStates::Play, gameStates::Play, false},
        LimitCase{"below -1", {0, -1.01f, 0.5f}, gameStates::Play, gameStates::InitDeath, false},
        LimitCase{"y exactly 25", {0, 25, 0.5f}, gameStates::Play, gameStates::Play, false},
        LimitCase{"above 25", {0, 25.01f, 0.5f}, gameStates::Play, gameStates::InitDeath, true},
        LimitCase{"above 25 when dead", {0, 26, 0.5f}, gameStates::Menu, gameStates::Menu, true},
        LimitCase{"x exactly -10", {-10, 0.5f, 0.5f}, gameStates::Play, gameStates::Play, false},
        LimitCase{
            "behind -10", {-10.01f, 0.5f, 0.5f}, gameStates::Play, gameStates::InitDeath, true}),
    CaseNames());

// The height is set on the runner and the result is read from the bodies of its parts: still free
// at -2.9, frozen at -3.1.
TEST(PlayerController, PiecesFreezeBelowMinusThree) {
  PlayerScene s({.ground = false, .gravity = 0});
  s.run(1);
  // The scene builds the parts without bodies, so the test adds them to have something that can be
  // frozen.
  for (int i = 0; i < s.runner().childCount(); ++i) s.runner().child(i).addRigidBody();
  GameState::Change(gameStates::Menu);
  s.runner().setPosition({0, -2.9f, 0.5f});
  s.run(1);
  EXPECT_FALSE(s.runner().child(0).rigidBody().isKinematic());
  s.runner().setPosition({0, -3.1f, 0.5f});
  s.run(1);
  EXPECT_TRUE(s.runner().child(0).rigidBody().isKinematic());
  EXPECT_TRUE(s.runner().child(1).rigidBody().isKinematic());
}

// The key is never released, so it is the change of state that must clear the charge, within one
// frame.
TEST(PlayerController, TurningDeadDropsTheChargeAtOnce) {
  PlayerScene s({});
  s.rt().input().press(10, Key::Space);
  s.run(30);
  EXPECT_GT(Helper::getJumpPower(), 0);
  GameState::Change(gameStates::InitDeath);
  s.run(1);
  EXPECT_EQ(Helper::getJumpPower(), 0);
  EXPECT_EQ(s.player().keyHoldtime, 0);
}

// Between 0.4 and 0.6, both included, the character is left alone. Outside that band it moves by 1
// / 60 in a frame, so 0.7 becomes 0.683, and only when grounded.
struct LaneCase {
  float z;
  bool grounded;
  float expected;
  friend void PrintTo(const LaneCase& c, std::ostream* os) {
    *os << "z " << c.z << (c.grounded ? " on the ground" : " in the air");
  }
};

class PlayerLane : public ::testing::TestWithParam<LaneCase> {};

TEST_P(PlayerLane, DriftsBackAtOneUnitPerSecondOnTheGround) {
  PlayerScene s({.ground = false, .gravity = 0});
  s.run(1);
  // There is no block in this scene, so the flag is set by hand to play both the ground and the
  // air rows.
  Helper::setGrounded(GetParam().grounded);
  s.runner().setPosition({0, 0.5f, GetParam().z});
  s.run(1);
  EXPECT_NEAR(s.runner().position().z, GetParam().expected, 1e-5);
}

INSTANTIATE_TEST_SUITE_P(Lanes, PlayerLane,
                         ::testing::Values(LaneCase{0.7f, true, 0.7f - kFrame},
                                           LaneCase{0.3f, true, 0.3f + kFrame},
                                           LaneCase{0.6f, true, 0.6f}, LaneCase{0.4f, true, 0.4f},
                                           LaneCase{0.7f, false, 0.7f},
                                           LaneCase{0.3f, false, 0.3f}),
                         CaseNames());

// Angles run from 0 to 360, so a lean to the other side reads 330 and rights itself upwards to
// 330.83, while 30 goes down to 29.17. Within half a degree of upright nothing is corrected, which
// keeps the body from jittering around zero.
struct RightingCase {
  float tilt;
  float expected;
  friend void PrintTo(const RightingCase& c, std::ostream* os) { *os << "tilt " << c.tilt; }
};

class PlayerSelfRighting : public ::testing::TestWithParam<RightingCase> {};

TEST_P(PlayerSelfRighting, TurnsBackAtFiftyDegreesPerSecond) {
  PlayerScene s({.ground = false, .gravity = 0});
  s.run(1);
  s.runner().setEulerDegrees({0, 0, GetParam().tilt});
  s.run(1);
  EXPECT_NEAR(s.runner().eulerDegrees().z, GetParam().expected, 0.02) << GetParam().tilt;
}

INSTANTIATE_TEST_SUITE_P(Tilts, PlayerSelfRighting,
                         ::testing::Values(RightingCase{30, 30 - 50 * kFrame},
                                           RightingCase{330, 330 + 50 * kFrame},
                                           RightingCase{0.5f, 0.5f}, RightingCase{359.5f, 359.5f}),
                         CaseNames());

// Rebuilds the animation from the game clock: an x angle of 4 * sin(time * speed), with the z
// scale flipped whenever the sine changes sign. The walk-in rocks three times as fast as the run.
TEST(PlayerController, RunAnimationRocksAndMirrorsOnEverySignChange) {
  for (bool walkingIn : {false, true}) {
    PlayerScene s({.ground = false, .gravity = 0});
    Helper::setEntrance(walkingIn);
    const float speed = walkingIn ? 30 : 10;
    s.run(1);
    // The first step mirrors whatever the sign.
    EXPECT_EQ(s.runner().localScale().z, -1);
    // sin(0) is 0 and so not negative: the sign tracking starts from the non-negative side.
    bool wasNegative = std::sin(0 * speed) < 0;
    float z = s.runner().localScale().z;
    // About 1.5 s, long enough for 4 sign changes at speed 10 and 14 at speed 30.
    for (int frame = 2; frame <= 90; ++frame) {
      s.run(1);
      const float a = 4 * std::sin(platform::gameTime() * speed);
      const bool negative = a < 0;
      // The flip is expected relative to the last frame's scale, so a missed or doubled mirror
      // fails in the very frame it happens.
      const float expected = negative != wasNegative ? -z : z;
      EXPECT_EQ(s.runner().localScale().z, expected) << frame;
      const float rock = s.runner().eulerDegrees().x;
      // A rock of -4 degrees reads back as 356, so angles over 180 are brought down by 360 before
      // the comparison.
      EXPECT_NEAR(rock > 180 ? rock - 360 : rock, a, 0.01) << frame;
      z = s.runner().localScale().z;
      wasNegative = negative;
    }
  }
}

// The latest press sets the direction, positive for left, and one shared stop ends it. The screen
// points come from the scene's layout: the canvas centre (640, 360) plus the button offset (-500,
// -280) gives (140, 80).
TEST(PlayerController, RotateButtonsTurnAndTheReleaseOfEitherStops) {
  PlayerScene s({});
  auto& in = s.rt().input();
  // BtnLeft is at (140, 80) on screen, BtnRight at (1140, 80).
  in.touch(10, 0, TouchPhase::Began, {140, 80});
  in.touch(20, 0, TouchPhase::Stationary, {140, 80});
  in.touch(20, 1, TouchPhase::Began, {1140, 80});
  in.touch(30, 0, TouchPhase::Stationary, {140, 80});
  in.touch(30, 1, TouchPhase::Ended, {1140, 80});
  s.run(10);
  EXPECT_TRUE(s.player().btnTrigger);
  EXPECT_NEAR(s.player().playerRotation, 150, 1e-5);
  s.run(10);
  // The left finger is still down, but the later press on the right button has taken over.
  EXPECT_NEAR(s.player().playerRotation, -150, 1e-5);
  s.run(10);
  // The left button is still held, but the release of the right one stopped the turn.
  EXPECT_FALSE(s.player().btnTrigger);
  EXPECT_EQ(s.player().playerRotation, 0);
}

// The runs end at frames 12, 22 and 32, each two frames after a shoulder event, so each check sees
// that event's effect.
TEST(PlayerController, PadShouldersTurnLikeTheRotateButtonsDuringARun) {
  PlayerScene s({});
  GameState::Change(gameStates::Play);
  auto& in = s.rt().input();
  in.press(10, platform::Key::TurnLeft);
  in.release(20, platform::Key::TurnLeft);
  in.press(30, platform::Key::TurnRight);
  s.run(12);
  EXPECT_NEAR(s.player().playerRotation, 150, 1e-5) << "the left shoulder turns like BtnLeft";
  s.run(10);
  EXPECT_EQ(s.player().playerRotation, 0) << "letting go stops the turn";
  s.run(10);
  EXPECT_NEAR(s.player().playerRotation, -150, 1e-5);
  // Outside a run the shoulders do nothing.
  GameState::Change(gameStates::Menu);
  // The right shoulder was never released, so the turn is cleared by hand. The zero below then
  // shows that the new press in frame 45 added nothing.
  s.player().setPlayerRotate(0);
  in.press(45, platform::Key::TurnLeft);
  s.run(20);
  EXPECT_EQ(s.player().playerRotation, 0);
}

// The same turn at several frame rates: a step per frame that ignored the frame time would double
// the result at 120 Hz.
struct TurnCase {
  const char* name;
  float direction;  // 1 the left button, -1 the right one
  float frameTime;
};

class PlayerTurn : public ::testing::TestWithParam<TurnCase> {};

// Either button turns at 150 degrees per second whatever the frame rate (the dead body too).
TEST_P(PlayerTurn, AHeldButtonTurns150DegreesPerSecond) {
  const TurnCase& c = GetParam();
  PlayerScene s({.ground = false, .gravity = 0, .frameTime = c.frameTime});
  s.run(1);
  GameState::Change(gameStates::Menu);
  s.player().setPlayerRotate(c.direction);
  // Rounded because 1 / frameTime in floats may fall just under the whole number, and a plain cast
  // would then lose a frame.
  const int frames = static_cast<int>(std::lround(1.0f / c.frameTime));
  float turned = 0;
  float previous = s.runner().eulerDegrees().z;
  for (int i = 0; i < frames; ++i) {
    s.run(1);
    const float now = s.runner().eulerDegrees().z;
    float step = now - previous;
    // The angle wraps at 0 and 360. A right turn from 0 to 357.5 gives a step of 357.5, which
    // becomes -2.5. This works as long as a real step stays under 180 degrees; the largest here is
    // 5.
    if (step > 180) step -= 360;
    if (step < -180) step += 360;
    turned += step;
    previous = now;
  }
  EXPECT_NEAR(turned, 150 * c.direction, 0.05f);
}

INSTANTIATE_TEST_SUITE_P(Buttons, PlayerTurn,
                         ::testing::Values(TurnCase{"Left60Hz", 1, 1.0f / 60},
                                           TurnCase{"Right60Hz", -1, 1.0f / 60},
                                           TurnCase{"Left120Hz", 1, 1.0f / 120},
                                           TurnCase{"Right120Hz", -1, 1.0f / 120},
                                           TurnCase{"Left30Hz", 1, 1.0f / 30}),
                         [](const ::testing::TestParamInfo<TurnCase>& info) {
                           // GoogleTest builds the test name from this, so a case name must be
                           // unique and made of letters and digits.
                           return std::string(info.param.name);
                         });

// Destroys the runner while the buttons live on, then presses one of them. The handlers must cope
// with a character that is gone.
TEST(PlayerController, ButtonsOfADestroyedCharacterDoNothing) {
  PlayerScene s({});
  s.run(2);
  platform::scene::destroy(s.runner());
  s.run(2);
  // The press reaches the button that still holds the destroyed character's handlers (which
  // must not touch it: the address sanitizer build sees any write into the freed character).
  int presses = 0;
  platform::Object left = platform::scene::find("Canvas/BottomBar/BtnLeft");
  ASSERT_TRUE(left);
  // The test's own handler counts the press. Without it the test would also pass if the tap had
  // missed the button.
  left.ui().onPointerDown([&] { ++presses; });
  s.rt().input().tap(10, {140, 80});
  s.run(10);
  EXPECT_EQ(presses, 1);
  EXPECT_FALSE(platform::scene::findByTag("Player"));
}

// The height follows v * v / (2 * g) with v equal to the charge. The two bounds are read only when
// the character stays in the field, so a row that leaves it gives 0 for both.
struct HeightCase {
  const char* world;
  float gravity;
  int holdFrames;
  float lowest, highest;  // of the rise above the take-off point
  bool leavesTheField;
  friend void PrintTo(const HeightCase& c, std::ostream* os) { *os << c.world; }
};

class PlayerJumpHeight : public ::testing::TestWithParam<HeightCase> {};

TEST_P(PlayerJumpHeight, FollowsFromMassOneAndTheGravity) {
  const HeightCase& c = GetParam();
  PlayerScene s({.gravity = c.gravity});
  // Lets the body settle on the block before the take-off height is read, and ends before the
  // press in frame 30.
  s.run(20);
  const float takeOff = s.runner().position().y;
  s.rt().input().press(30, Key::Space);
  s.rt().input().release(30 + c.holdFrames, Key::Space);
  float top = takeOff;
  // Up to 10 s, or until the state leaves Play. The capped moon jump nearly uses this up: 130
  // frames to the release and about 465 in the air (12.4 * 2 / 3.2 s) make 595. Weaker gravity or
  // a longer hold needs a higher limit, or the grounded check runs before the landing.
  for (int i = 0; i < 600 && GameState::state == gameStates::Play; ++i) {
    s.run(1);
    top = std::fmax(top, s.runner().position().y);
  }
  if (c.leavesTheField) {
    EXPECT_EQ(GameState::state, gameStates::InitDeath) << c.world;
    EXPECT_TRUE(s.runner().rigidBody().isKinematic());
    // The field ends above 25, so the body must really have passed that height before it was
    // frozen.
    EXPECT_GT(top, 25);
  } else {
    EXPECT_EQ(GameState::state, gameStates::Play) << c.world;
    EXPECT_GE(top - takeOff, c.lowest) << c.world;
    EXPECT_LE(top - takeOff, c.highest) << c.world;
    // Back on the block.
    EXPECT_TRUE(Helper::getGrounded());
  }
}

INSTANTIATE_TEST_SUITE_P(Worlds, PlayerJumpHeight,
                         ::testing::Values(
                             // 20 * 20 / (2 * 9.8) = 20.4; 5 * 5 / 19.6 = 1.28.
                             HeightCase{"earth, 2 s", -9.8f, 120, 19.5f, 21, false},
                             HeightCase{"earth, 0.5 s", -9.8f, 30, 1.1f, 1.45f, false},
                             // A full charge on the moon would rise 62: the jump is capped
                             // to peak half a unit below the field's top (y 24.5 from 0.5).
                             HeightCase{"moon, 2 s", -3.2f, 120, 23.0f, 24.0f, false},
                             // 25 / 6.4 = 3.9; the rocking run animation bobs the body on
                             // its block by up to 0.25 units per second, which the jump's
                             // speed of 5 adds to: 3.5 to 4.3.
                             HeightCase{"moon, 0.5 s", -3.2f, 30, 3.5f, 4.3f, false},
                             // Gravity that pulls up has no apex: the usual cap only.
                             HeightCase{"gravity upwards, 2 s", 1.0f, 120, 0, 0, true}),
                         CaseNames());

TEST(PlayerController, LandingOnABlockGroundsIt) {
  PlayerScene s({});
  s.runner().setPosition({0, 3, 0.5f});
  Helper::setGrounded(false);
  s.run(90);
  EXPECT_TRUE(Helper::getGrounded());
  EXPECT_EQ(GameState::state, gameStates::Play);
  EXPECT_NEAR(s.runner().position().y, 0.5f, 0.05);
}

}  // namespace
}  // namespace velmora::tests

namespace velmora::tests {
namespace {

// Height -2 is below the limit of -1 and the obstacle is deadly, yet neither may end the new run,
// because another object now carries the "Player" tag.
TEST(PlayerController, TheBodyOfTheLastRunDoesNotEndTheRunThatReplacedIt) {
  PlayerScene s({.ground = false, .gravity = 0});
  s.run(1);
  GameState::Change(gameStates::Menu);
  s.run(1);
  // A restart: a fresh character tagged "Player" while the old body lies below the track.
  platform::Object fresh = platform::scene::create("Fresh");
  // The tag is what makes the fresh object the current character; it has no controller of its own.
  fresh.setTag("Player");
  s.runner().setPosition({0, -2, 0.5f});
  GameState::Change(gameStates::InitPlay);
  s.run(1);
  EXPECT_EQ(GameState::state, gameStates::InitPlay);
  s.player().onContactBegin({platform::scene::create("ObstacleFence1(Clone)"), {0, 0, 0}});
  EXPECT_EQ(GameState::state, gameStates::InitPlay);
}

// The counterpart to the test above: with no other "Player" in the scene, the same height of -2
// does end the run. It also shows that the limits already apply in InitPlay.
TEST(PlayerController, ARetriedCharacterPlaysOn) {
  PlayerScene s({.ground = false, .gravity = 0});
  s.run(1);
  GameState::Change(gameStates::Menu);
  s.run(1);
  // A retry keeps the same character: it is still the only one.
  s.runner().setPosition({0, -2, 0.5f});
  GameState::Change(gameStates::InitPlay);
  s.run(1);
  EXPECT_EQ(GameState::state, gameStates::InitDeath);
}

}  // namespace
}  // namespace velmora::tests
