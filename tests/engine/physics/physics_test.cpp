// Physics through the platform calls: contacts with blocks moved by code, triggers, kinematic
// switching, gravity, impulses, rotations set by code, removed colliders and inactive objects.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/behaviour.hpp"
#include "platform/clock.hpp"
#include "platform/physics.hpp"
#include "platform/scene.hpp"
#include "support/case_names.hpp"
#include "support/headless_runtime.hpp"

namespace velmora {
namespace {

using platform::Object;
using platform::Vec3;
namespace scene = platform::scene;

struct Recorder : platform::BehaviourOf<Recorder> {
  std::vector<platform::Contact> contacts;
  std::vector<Object> triggers;
  void onContactBegin(const platform::Contact& c) override { contacts.push_back(c); }
  void onTriggerBegin(Object other) override { triggers.push_back(other); }
};

// Moves its object along x by `speed` units per second every frame (like the track).
struct Scroller : platform::BehaviourOf<Scroller> {
  float speed = 0;
  void update() override {
    object().translate({-speed * platform::frameTime(), 0, 0}, platform::Space::World);
  }
};

Object makeBox(const char* name, Vec3 position, Vec3 scale) {
  Object o = scene::create(name);
  o.setPosition(position);
  o.setLocalScale(scale);
  o.addCollider();  // no meshes: a unit box scaled by the object's scale
  return o;
}

TEST(PhysicsTest, BoxDroppedOnABlockMovedByCodeBeginsOneContactAtItsImpactSpeed) {
  tests::HeadlessRuntime rt;
  platform::setGravity({0, -9.8f, 0});
  Object block = makeBox("Terrain_1", {0, 0, 0}, {40, 1, 1});  // top face at y = 0.5
  block.addBehaviour<Scroller>()->speed = 1.5f;
  auto* blockRecorder = block.addBehaviour<Recorder>();
  Object box = makeBox("Player", {0, 3.5f, 0}, {1, 1, 1});  // bottom at 3, falls 2.5
  box.addRigidBody();
  auto* boxRecorder = box.addBehaviour<Recorder>();

  rt.run(240);  // four seconds: lands, then rests while the block slides under it
  ASSERT_EQ(boxRecorder->contacts.size(), 1u);
  ASSERT_EQ(blockRecorder->contacts.size(), 1u);
  EXPECT_EQ(boxRecorder->contacts[0].other, block);
  EXPECT_EQ(blockRecorder->contacts[0].other, box);
  float expected = std::sqrt(2 * 9.8f * 2.5f);  // 7
  EXPECT_NEAR(platform::length(boxRecorder->contacts[0].relativeVelocity), expected, 0.35f);
  // Seen from the box the block comes up at it; from the block the box comes down.
  EXPECT_GT(boxRecorder->contacts[0].relativeVelocity.y, 0);
  EXPECT_LT(blockRecorder->contacts[0].relativeVelocity.y, 0);
  // It rests on the block, which slid 6 units under it without dragging it along.
  EXPECT_NEAR(box.position().y, 1.0f, 0.05f);
  EXPECT_NEAR(box.position().x, 0.0f, 0.05f);
  EXPECT_NEAR(block.position().x, -6.0f, 0.05f);
  EXPECT_TRUE(rt.runtime().physics().collisionObjectCount() == 2);
}

TEST(PhysicsTest, ABodyLeavingAndComingBackBeginsAgain) {
  tests::HeadlessRuntime rt;
  Object ground = makeBox("Ground", {0, 0, 0}, {10, 1, 10});
  Object box = makeBox("Box", {0, 1.5f, 0}, {1, 1, 1});
  auto body = box.addRigidBody();
  auto* recorder = box.addBehaviour<Recorder>();
  rt.run(60);
  ASSERT_EQ(recorder->contacts.size(), 1u);
  body.addImpulse({0, 6, 0});  // up and away for about a second
  rt.run(120);
  EXPECT_EQ(recorder->contacts.size(), 2u);
  EXPECT_EQ(recorder->contacts[1].other, ground);
}

TEST(PhysicsTest, ATriggerReportsOneEnterToBothAndDoesNotStopTheBody) {
  tests::HeadlessRuntime rt;
  Object coin = makeBox("CoinObj", {0, 2, 0}, {0.5f, 0.5f, 0.5f});
  coin.addRigidBody().setKinematic(true);
  coin.collider().setTrigger(true);
  auto* coinRecorder = coin.addBehaviour<Recorder>();
  Object player = makeBox("Player", {0, 4, 0}, {1, 1, 1});
  player.addRigidBody();
  auto* playerRecorder = player.addBehaviour<Recorder>();

  rt.run(90);  // falls through the coin and on below it
  ASSERT_EQ(coinRecorder->triggers.size(), 1u);
  EXPECT_EQ(coinRecorder->triggers[0], player);
  ASSERT_EQ(playerRecorder->triggers.size(), 1u);
  EXPECT_EQ(playerRecorder->triggers[0], coin);
  EXPECT_TRUE(coinRecorder->contacts.empty());
  EXPECT_TRUE(playerRecorder->contacts.empty());
  EXPECT_LT(player.position().y, 0.0f);
  EXPECT_NEAR(coin.position().y, 2.0f, 1e-5f);  // kinematic: gravity does not pull it
}

TEST(PhysicsTest, KinematicCanBeSwitchedAtAnyTime) {
  tests::HeadlessRuntime rt;
  Object box = makeBox("Box", {0, 10, 0}, {1, 1, 1});
  auto body = box.addRigidBody();
  rt.run(30);
  float fallen = box.position().y;
  EXPECT_LT(fallen, 9.0f);
  EXPECT_LT(body.velocity().y, -3.0f);

  body.setKinematic(true);  // freezes where it is and follows its transform
  rt.run(30);
  EXPECT_NEAR(box.position().y, fallen, 1e-4f);
  EXPECT_EQ(body.velocity(), Vec3{});
  box.setPosition({5, 20, 0});
  body.addImpulse({0, 50, 0});  // no effect on a kinematic body
  rt.run(10);
  EXPECT_NEAR(box.position().x, 5.0f, 1e-4f);
  EXPECT_NEAR(box.position().y, 20.0f, 1e-4f);

  body.setKinematic(false);  // falls again from rest
  rt.run(30);
  EXPECT_LT(box.position().y, 19.0f);
  EXPECT_NEAR(box.position().x, 5.0f, 1e-3f);
}

TEST(PhysicsTest, ASwitchToKinematicAndBackWithinOneFrameStopsAndTeleportsTheBody) {
  tests::HeadlessRuntime rt;
  platform::setGravity({0, -9.8f, 0});
  Object box = makeBox("Box", {0, 10, 0}, {1, 1, 1});
  auto body = box.addRigidBody();
  body.addImpulse({-6, 0, 0});
  rt.run(30);
  ASSERT_LT(body.velocity().x, -5.0f);

  // Between two frames, as a retry does it: stop, move by code, let go.
  body.setKinematic(true);
  EXPECT_EQ(body.velocity(), Vec3{});
  box.setPosition({0, 30, 0});
  body.setKinematic(false);
  EXPECT_EQ(body.velocity(), Vec3{});
  rt.run(1);
  // It starts at rest where it was put: no sideways speed left, no motion made up from the move.
  EXPECT_NEAR(body.velocity().x, 0, 1e-4f);
  EXPECT_NEAR(box.position().x, 0, 1e-4f);
  EXPECT_GT(box.position().y, 29.9f);
  EXPECT_GT(body.velocity().y, -0.5f);
}

TEST(PhysicsTest, GravityCanBeChangedAndImpulsesChangeVelocityAtOnce) {
  tests::HeadlessRuntime rt;
  platform::setGravity({0, -2, 0});
  EXPECT_EQ(platform::gravity(), (Vec3{0, -2, 0}));
  Object box = makeBox("Box", {0, 100, 0}, {1, 1, 1});
  auto body = box.addRigidBody();
  rt.run(1);
  body.addImpulse({3, 0, 0});  // mass 1: velocity change equals the impulse
  EXPECT_NEAR(body.velocity().x, 3.0f, 1e-4f);
  rt.run(60);  // one second more
  EXPECT_NEAR(body.velocity().y, -2.0f, 0.1f);
  platform::setGravity({0, 0, 0});
  Vec3 before = body.velocity();
  rt.run(30);
  EXPECT_NEAR(body.velocity().y, before.y, 1e-3f);
}

TEST(PhysicsTest, ABodyWhoseColliderWasRemovedFallsThroughEverything) {
  tests::HeadlessRuntime rt;
  makeBox("Ground", {0, 0, 0}, {10, 1, 10});
  Object coin = makeBox("CoinObjCollected", {0, 2, 0}, {0.5f, 0.5f, 0.5f});
  auto body = coin.addRigidBody();
  body.setKinematic(true);
  rt.run(5);
  coin.removeCollider();
  body.setKinematic(false);
  rt.run(90);
  EXPECT_LT(coin.position().y, -2.0f);
}

// A frame that destroys some of many sliding blocks (most of them far from every body, so their
// Bullet side lags behind) takes exactly those out of the world: a box falls through where a
// destroyed one was and lands where one stays.
TEST(PhysicsTest, DestroyedBlocksLeaveTheWorldAndTheOthersStaySolid) {
  tests::HeadlessRuntime rt;
  platform::setGravity({0, -9.8f, 0});
  std::vector<Object> blocks;
  for (int i = 0; i < 40; ++i) {
    Object block = makeBox("Terrain", {2.0f * static_cast<float>(i), 0, 0}, {2, 1, 1});
    block.addBehaviour<Scroller>()->speed = 0.5f;
    blocks.push_back(block);
  }
  rt.run(30);
  // Every other block goes, the one under x = 10 (after the slide) among them.
  for (int i = 1; i < 40; i += 2) scene::destroy(blocks[static_cast<std::size_t>(i)]);
  rt.run(2);  // they go at the end of the frame; the next step's world is without them
  EXPECT_EQ(rt.runtime().physics().collisionObjectCount(), 20);
  const float slid = blocks[0].position().x;  // -0.25 after 30 frames at 0.5 per second
  Object overGap = makeBox("Box", {slid + 10, 2, 0}, {0.5f, 0.5f, 0.5f});
  overGap.addRigidBody();
  Object overBlock = makeBox("Box", {slid + 20, 2, 0}, {0.5f, 0.5f, 0.5f});
  overBlock.addRigidBody();
  rt.run(60);
  EXPECT_LT(overGap.position().y, -1.0f);
  EXPECT_NEAR(overBlock.position().y, 0.75f, 0.05f);
  EXPECT_EQ(rt.runtime().physics().collisionObjectCount(), 22);
}

TEST(PhysicsTest, InactiveObjectsDoNotCollide) {
  tests::HeadlessRuntime rt;
  Object ground = makeBox("Ground", {0, 0, 0}, {10, 1, 10});
  ground.setActive(false);
  Object box = makeBox("Box", {0, 2, 0}, {1, 1, 1});
  box.addRigidBody();
  auto* recorder = box.addBehaviour<Recorder>();
  rt.run(60);
  EXPECT_TRUE(recorder->contacts.empty());
  EXPECT_LT(box.position().y, 0.0f);
}

TEST(PhysicsTest, ColliderSizeFollowsTheAbsoluteWorldScale) {
  tests::HeadlessRuntime rt;
  // A mirrored, tall block: its top is at y = 2 whatever the sign of the scale.
  makeBox("Block", {0, 0, 0}, {4, -4, -1});
  Object box = makeBox("Box", {0, 4, 0}, {1, 1, 1});
  box.addRigidBody();
  rt.run(90);
  EXPECT_NEAR(box.position().y, 2.5f, 0.05f);
}

TEST(PhysicsTest, ARotationSetByCodeReplacesTheBodysSpin) {
  tests::HeadlessRuntime rt;
  platform::setGravity({0, 0, 0});
  makeBox("Post", {0, 0, 0}, {1, 1, 1});
  // Thrown at the post's upper edge: the knock sets it spinning.
  Object box = makeBox("Box", {-3, 0.8f, 0}, {1, 1, 1});
  auto body = box.addRigidBody();
  body.addImpulse({5, 0, 0});
  rt.run(60);
  const platform::Quat before = box.rotation();
  rt.run(3);  // at least two steps (physics steps at 50 Hz, frames at 60)
  const platform::Quat after = box.rotation();
  const float turned =
      before.x * after.x + before.y * after.y + before.z * after.z + before.w * after.w;
  ASSERT_LT(std::fabs(turned), 0.9999f) << "not spinning";

  // Code puts it upright, as a run animation does every frame: it stays so, it does not go on
  // turning with the spin it had in its old pose (a character would roll on it like a wheel).
  box.setRotation(platform::Quat::identity());
  rt.run(30);
  EXPECT_GT(std::fabs(box.rotation().w), 0.99999f);
}

// A block put by code where a falling box will meet it, after the box has started to fall: the
// step must see the block at its new pose (its bounds), not where it stood before.
struct PutUnderCase {
  const char* name;
  bool body;     // a kinematic rigid body, else a collider alone
  bool turned;   // turned into place (a long block lying across, turned to lie along), else moved
  friend void PrintTo(const PutUnderCase& c, std::ostream* os) { *os << c.name; }
};

class PhysicsPutUnder : public ::testing::TestWithParam<PutUnderCase> {};

TEST_P(PhysicsPutUnder, ABlockPutUnderAFallingBoxByCodeCatchesIt) {
  const PutUnderCase& c = GetParam();
  tests::HeadlessRuntime rt;
  platform::setGravity({0, -9.8f, 0});
  // Lying along z the long block is nowhere under the box at x = 8; moved, it starts 30 away.
  Object block = makeBox("Block", {c.turned ? 0.0f : 30.0f, 0, 0}, {20, 1, 1});
  if (c.turned) block.setRotation(platform::Quat::euler({0, 90, 0}));
  if (c.body) block.addRigidBody().setKinematic(true);
  Object box = makeBox("Box", {8, 3.5f, 0}, {1, 1, 1});
  box.addRigidBody();
  auto* recorder = box.addBehaviour<Recorder>();
  rt.run(20);  // still in the air, a block's height above it
  ASSERT_GT(box.position().y, 1.5f);
  if (c.turned)
    block.setRotation(platform::Quat::identity());
  else
    block.setPosition({0, 0, 0});
  rt.run(100);
  ASSERT_EQ(recorder->contacts.size(), 1u);
  EXPECT_EQ(recorder->contacts[0].other, block);
  EXPECT_NEAR(box.position().y, 1.0f, 0.05f);
}

INSTANTIATE_TEST_SUITE_P(Blocks, PhysicsPutUnder,
                         ::testing::Values(PutUnderCase{"collider moved", false, false},
                                           PutUnderCase{"kinematic body moved", true, false},
                                           PutUnderCase{"kinematic body turned", true, true}),
                         tests::CaseNames());

}  // namespace
}  // namespace velmora
