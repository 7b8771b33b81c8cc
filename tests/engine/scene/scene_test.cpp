// The scene core through the platform calls the game uses: deferred destroy, clones, searches,
// transforms and stale handles.

#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/assets.hpp"
#include "platform/errors.hpp"

#include "platform/audio.hpp"
#include "platform/behaviour.hpp"
#include "platform/scene.hpp"
#include "support/headless_runtime.hpp"

namespace velmora {
namespace {

using platform::Object;
using platform::Quat;
using platform::Vec3;
namespace scene = platform::scene;

struct Counter : platform::BehaviourOf<Counter> {
  int speed = 0;
  std::string label;
  int updates = 0;
  void update() override { ++updates; }
  bool setField(std::string_view name, const platform::FieldValue& value) override {
    if (name == "speed") return platform::assignField(value, speed);
    if (name == "label") return platform::assignField(value, label);
    return false;
  }
};

void expectNear(Vec3 a, Vec3 b) {
  EXPECT_NEAR(a.x, b.x, 1e-4f);
  EXPECT_NEAR(a.y, b.y, 1e-4f);
  EXPECT_NEAR(a.z, b.z, 1e-4f);
}

TEST(SceneTest, DestroyIsDeferredToTheEndOfTheFrame) {
  tests::HeadlessRuntime rt;
  Object parent = scene::create("Folder");
  Object child = scene::create("Block");
  child.setParent(parent);
  child.setTag("Scrollable");

  struct Destroyer : platform::BehaviourOf<Destroyer> {
    Object target;
    bool stillThere = false, stillFound = false, stillChild = false;
    void update() override {
      if (!target) return;
      scene::destroy(target);
      stillThere = static_cast<bool>(target);
      stillFound =
          scene::find("Folder/Block") == target && scene::findByTag("Scrollable") == target;
      stillChild = target.parent().childCount() == 1 && target.parent().child(0) == target;
    }
  };
  auto* destroyer = scene::create("Destroyer").addBehaviour<Destroyer>();
  destroyer->target = child;
  rt.run(1);
  EXPECT_TRUE(destroyer->stillThere);
  EXPECT_TRUE(destroyer->stillFound);
  EXPECT_TRUE(destroyer->stillChild);
  // Gone after the frame: the handle is stale and the parent has no children.
  EXPECT_FALSE(child);
  EXPECT_EQ(parent.childCount(), 0);
  EXPECT_FALSE(scene::find("Folder/Block"));
  EXPECT_FALSE(scene::findByTag("Scrollable"));
  EXPECT_EQ(child.name(), "");  // calls on a stale handle are no-ops with defaults
  child.setPosition({1, 2, 3});
  EXPECT_EQ(child.position(), Vec3{});
}

TEST(SceneTest, DestroyingAParentTakesItsChildren) {
  tests::HeadlessRuntime rt;
  Object parent = scene::create("P");
  Object child = scene::create("C");
  child.setParent(parent);
  scene::destroy(parent);
  rt.run(1);
  EXPECT_FALSE(parent);
  EXPECT_FALSE(child);
}

TEST(SceneTest, CloneCopiesNamesPartsBehavioursAndActiveFlags) {
  tests::HeadlessRuntime rt;
  Object source = scene::create("ObstacleFence1");
  source.setTag("ObstacleReady");
  source.setLocalScale({1, 2, 3});
  source.addRigidBody().setKinematic(true);
  source.addCollider().setTrigger(true);
  auto* counter = source.addBehaviour<Counter>();
  counter->speed = 7;
  counter->label = "fence";
  auto sound = source.addAudioSource();
  sound.setVolume(0.25f);
  sound.setLoop(true);
  Object part = scene::create("Rail");
  part.setParent(source);
  part.setLocalPosition({0, 1, 0});
  Object hidden = scene::create("Hidden");
  hidden.setParent(source);
  hidden.setActive(false);
  source.setActive(false);

  Object copy = scene::clone(source, {511, 511, 511}, Quat::identity());
  ASSERT_TRUE(copy);
  EXPECT_NE(copy, source);
  EXPECT_EQ(copy.name(), "ObstacleFence1(Clone)");
  EXPECT_EQ(copy.tag(), "ObstacleReady");
  EXPECT_FALSE(copy.isActive());
  EXPECT_FALSE(copy.parent());
  expectNear(copy.position(), {511, 511, 511});
  expectNear(copy.worldScale(), {1, 2, 3});
  EXPECT_TRUE(copy.hasRigidBody());
  EXPECT_TRUE(copy.rigidBody().isKinematic());
  EXPECT_TRUE(copy.collider().isTrigger());
  ASSERT_EQ(copy.audioSourceCount(), 1);
  EXPECT_NE(copy.audioSource(0), sound);
  EXPECT_FLOAT_EQ(copy.audioSource(0).volume(), 0.25f);
  EXPECT_TRUE(copy.audioSource(0).loop());
  // The behaviour is a copy with its fields, linked to the copy.
  auto* copied = copy.behaviour<Counter>();
  ASSERT_NE(copied, nullptr);
  EXPECT_NE(copied, counter);
  EXPECT_EQ(copied->speed, 7);
  EXPECT_EQ(copied->label, "fence");
  EXPECT_EQ(copied->object(), copy);
  // Children keep their names (no "(Clone)"), order, local placement and flags.
  ASSERT_EQ(copy.childCount(), 2);
  EXPECT_EQ(copy.child(0).name(), "Rail");
  expectNear(copy.child(0).localPosition(), {0, 1, 0});
  expectNear(copy.child(0).position(), {511, 513, 511});  // scaled by the parent
  EXPECT_EQ(copy.child(1).name(), "Hidden");
  EXPECT_FALSE(copy.child(1).isActive());
  // A clone of a clone appends another "(Clone)".
  EXPECT_EQ(scene::clone(copy, {}, Quat::identity()).name(), "ObstacleFence1(Clone)(Clone)");
}

TEST(SceneTest, SearchesSeeOnlyActiveObjectsInSceneOrder) {
  tests::HeadlessRuntime rt;
  Object canvas = scene::create("Canvas");
  Object bar = scene::create("BottomBar");
  bar.setParent(canvas);
  Object button = scene::create("BtnRestart");
  button.setParent(bar);
  Object a = scene::create("A");
  Object b = scene::create("B");
  Object c = scene::create("C");
  Object cChild = scene::create("CChild");
  cChild.setParent(c);
  for (Object o : {a, b, c, cChild}) o.setTag("Scrollable");

  EXPECT_EQ(scene::find("Canvas/BottomBar/BtnRestart"), button);
  EXPECT_EQ(scene::find("/Canvas/BottomBar"), bar);
  EXPECT_FALSE(scene::find("Canvas/Missing/BtnRestart"));
  EXPECT_EQ(scene::findByName("BtnRestart"), button);

  std::vector<Object> found;
  scene::findAllByTag("Scrollable", found);
  EXPECT_EQ(found, (std::vector<Object>{a, b, c, cChild}));

  bar.setActive(false);  // an inactive ancestor hides the whole branch
  EXPECT_FALSE(scene::find("Canvas/BottomBar/BtnRestart"));
  EXPECT_FALSE(scene::findByName("BtnRestart"));
  c.setActive(false);
  scene::findAllByTag("Scrollable", found);
  EXPECT_EQ(found, (std::vector<Object>{a, b}));
  a.setActive(false);
  EXPECT_EQ(scene::findByTag("Scrollable"), b);

  // Reordering by reparenting changes the order searches answer in.
  c.setActive(true);
  a.setActive(true);
  a.setParent(c);  // a is now after c and its first child
  scene::findAllByTag("Scrollable", found);
  EXPECT_EQ(found, (std::vector<Object>{b, c, cChild, a}));
  EXPECT_FALSE(scene::findByTag("NoSuchTag"));
}

TEST(SceneTest, SetParentKeepsTheWorldTransform) {
  tests::HeadlessRuntime rt;
  Object parent = scene::create("P");
  parent.setPosition({10, 0, 0});
  parent.setEulerDegrees({0, 90, 0});
  parent.setLocalScale({2, 2, 2});
  Object child = scene::create("C");
  child.setPosition({10, 0, 4});
  child.setParent(parent);
  expectNear(child.position(), {10, 0, 4});
  expectNear(child.worldScale(), {1, 1, 1});
  expectNear(child.localScale(), {0.5f, 0.5f, 0.5f});
  // Moving the parent moves the child with it.
  parent.translate({1, 0, 0}, platform::Space::World);
  expectNear(child.position(), {11, 0, 4});
  // Own axes: after a turn of 90 about y, own x is world -z.
  child.setRotation(Quat::identity());
  child.rotate({0, 90, 0}, platform::Space::Self);
  child.translate({1, 0, 0}, platform::Space::Self);
  expectNear(child.position(), {11, 0, 3});
  // A parent cannot become its own descendant.
  parent.setParent(child);
  EXPECT_FALSE(parent.parent());
}

}  // namespace
}  // namespace velmora

namespace velmora {
namespace {

struct Speedy : platform::BehaviourOf<Speedy> {
  int speed = 0;
  bool setField(std::string_view name, const platform::FieldValue& value) override {
    return name == "speed" && platform::assignField(value, speed);
  }
};

TEST(SceneTemplateTest, InstancesAreRootClonesAndAFieldOfTheWrongTypeIsALoadError) {
  namespace fs = std::filesystem;
  fs::path assets =
      fs::temp_directory_path() / ("velmora-template-test-" + std::to_string(::getpid()));
  fs::create_directories(assets / "Obstacles");
  std::ofstream(assets / "Obstacles" / "Good.template.json")
      << R"({"root": {"name": "Good", "scale": [1, 2, 1], "behaviours": [{"type": "Speedy",
            "fields": {"speed": 4}}], "children": [{"name": "Part", "position": [0, 1, 0]}]}})";
  std::ofstream(assets / "Obstacles" / "Bad.template.json")
      << R"({"root": {"name": "Bad", "children": [{"name": "Part", "behaviours": [
            {"type": "Speedy", "fields": {"speed": 2.5}}]}]}})";
  platform::registerBehaviour<Speedy>("Speedy");
  {
    tests::HeadlessRuntime::Options options;
    options.assetsDir = assets;
    tests::HeadlessRuntime rt(std::move(options));
    platform::Template good = platform::assets::loadTemplate("Obstacles/Good");
    Object a = scene::clone(good, {3, 0, 0}, Quat::identity());
    Object b = scene::clone(good, {5, 0, 0}, Quat::identity());
    EXPECT_EQ(a.name(), "Good(Clone)");
    EXPECT_NE(a, b);
    expectNear(a.worldScale(), {1, 2, 1});
    expectNear(b.child(0).position(), {5, 2, 0});
    ASSERT_NE(a.behaviour<Speedy>(), nullptr);
    EXPECT_EQ(a.behaviour<Speedy>()->speed, 4);
    std::size_t before = rt.scene().objectCount();

    platform::Template bad = platform::assets::loadTemplate("Obstacles/Bad");
    try {
      scene::clone(bad, {}, Quat::identity());
      ADD_FAILURE() << "no LoadError";
    } catch (const platform::LoadError& e) {
      EXPECT_NE(e.file().find("Bad.template.json"), std::string::npos) << e.what();
      EXPECT_NE(e.reason().find("speed"), std::string::npos) << e.what();
    }
    EXPECT_EQ(rt.scene().objectCount(), before);  // nothing half-built stays behind
    EXPECT_FALSE(scene::findByName("Bad(Clone)"));
  }
  fs::remove_all(assets);
}

}  // namespace
}  // namespace velmora

namespace velmora::engine {
namespace {

// Creates and destroys objects until one lands in the slot of id (or gives up); returns it.
std::uint32_t recreateInSlotOf(Scene& scene, std::uint32_t id, int& frees) {
  for (int i = 0; i < 4 * static_cast<int>(kMinFreeBeforeReuse); ++i) {
    std::uint32_t fresh = scene.create("fresh");
    if ((fresh & kSlotMask) == (id & kSlotMask)) return fresh;
    scene.destroy(fresh);
    scene.flushDestroyed();
    ++frees;
  }
  return 0;
}

TEST(SceneHandleTest, AStaleIdStaysStaleAfterItsSlotIsReused) {
  Scene scene;
  const std::uint32_t old = scene.create("old");
  scene.setTag(old, "Player");
  scene.destroy(old);
  scene.flushDestroyed();
  int frees = 0;
  const std::uint32_t fresh = recreateInSlotOf(scene, old, frees);
  ASSERT_NE(fresh, 0u) << "the slot was never handed out again";
  // Not before the horizon: a freed slot waits behind at least that many others.
  EXPECT_GE(frees + 1, static_cast<int>(kMinFreeBeforeReuse));
  EXPECT_NE(fresh, old);
  EXPECT_EQ(scene.get(old), nullptr);
  ASSERT_NE(scene.get(fresh), nullptr);
  // Calls with the stale id leave the new occupant of the slot alone.
  scene.setTag(old, "Scrollable");
  scene.destroy(old);
  scene.flushDestroyed();
  ASSERT_NE(scene.get(fresh), nullptr);
  EXPECT_EQ(scene.tagName(*scene.get(fresh)), "Untagged");
  EXPECT_FALSE(scene.isActiveInScene(old));
  EXPECT_EQ(scene.findByTag("Player"), 0u);
}

TEST(SceneHandleTest, ASlotThatUsedUpItsGenerationsIsRetired) {
  Scene scene(2);  // two generations per slot
  const std::uint32_t first = scene.create("first");
  scene.destroy(first);
  scene.flushDestroyed();
  int frees = 0;
  const std::uint32_t second = recreateInSlotOf(scene, first, frees);
  ASSERT_NE(second, 0u);
  scene.destroy(second);
  scene.flushDestroyed();
  // The slot has had both its generations: it is never handed out again, so neither id can
  // ever name a new object.
  EXPECT_EQ(recreateInSlotOf(scene, first, frees), 0u);
  EXPECT_EQ(scene.get(first), nullptr);
  EXPECT_EQ(scene.get(second), nullptr);
}

TEST(SceneHandleDeathTest, AnIdFromAGenerationNeverIssuedIsCaughtInDebugBuilds) {
  Scene scene;
  const std::uint32_t id = scene.create("one");
  // Same slot, a generation the slot has not reached: no handle can hold it honestly.
  const std::uint32_t forged = id + (5u << kSlotBits);
  EXPECT_DEBUG_DEATH(EXPECT_EQ(scene.get(forged), nullptr), "generation never issued");
}

}  // namespace
}  // namespace velmora::engine

namespace velmora {
namespace {

// Counts its updates; on its first update activates `wake` and creates a new object with a
// counter of its own.
struct Waker : platform::BehaviourOf<Waker> {
  Object wake;
  Object made;
  Object wakeNow;   // activated in every update
  Object sleepNow;  // deactivated in every update
  int updates = 0;
  void update() override {
    if (wakeNow) wakeNow.setActive(true);
    if (sleepNow) sleepNow.setActive(false);
    if (updates++ == 0) {
      wake.setActive(true);
      made = scene::create("made");
      made.addBehaviour<Counter>();
    }
  }
};

TEST(SceneListsTest, OnlyActiveBehavioursRunAndTheListFollowsActivationAndReparenting) {
  tests::HeadlessRuntime rt;
  engine::Scene& s = rt.scene();
  // Scene order: before, waker, after (roots in creation order).
  Object before = scene::create("before");
  Counter* beforeCount = before.addBehaviour<Counter>();
  Object waker = scene::create("waker");
  Waker* w = waker.addBehaviour<Waker>();
  Object after = scene::create("after");
  Counter* afterCount = after.addBehaviour<Counter>();
  before.setActive(false);
  after.setActive(false);
  w->wake = after;
  rt.run(1);  // the waker starts and updates: it wakes "after" (later in scene order) and makes one
  EXPECT_EQ(s.behaviourObjects().size(), 3u);
  EXPECT_EQ(afterCount->updates, 0) << "woken after the starts: its start comes next frame";
  Counter* madeCount = w->made.behaviour<Counter>();
  ASSERT_NE(madeCount, nullptr);
  EXPECT_EQ(madeCount->updates, 0) << "made during the pass: waits for the next";
  rt.run(1);
  EXPECT_EQ(afterCount->updates, 1);
  EXPECT_EQ(madeCount->updates, 1);
  EXPECT_EQ(beforeCount->updates, 0);
  // Woken during the pass by an object before it in scene order: met in the same pass.
  after.setActive(false);
  w->wakeNow = after;
  rt.run(1);
  EXPECT_EQ(afterCount->updates, 2);
  // Put to sleep during the pass before its turn: skipped.
  w->wakeNow = Object();
  w->sleepNow = after;
  rt.run(1);
  EXPECT_EQ(afterCount->updates, 2);
  w->sleepNow = Object();

  // An active child of an inactive parent is not listed until the parent is active.
  Object folder = scene::create("folder");
  folder.setActive(false);
  Object child = scene::create("child");
  Counter* childCount = child.addBehaviour<Counter>();
  child.setParent(folder);
  EXPECT_FALSE(child.isActiveInScene());
  rt.run(2);
  EXPECT_EQ(childCount->updates, 0);
  child.setParent(Object());  // back to the roots: active in the scene again
  EXPECT_TRUE(child.isActiveInScene());
  child.setParent(folder);
  folder.setActive(true);
  rt.run(2);
  EXPECT_EQ(childCount->updates, 2);
  // The list stays in scene order through all of it.
  const auto& list = s.behaviourObjects();
  for (std::size_t i = 1; i < list.size(); ++i)
    EXPECT_TRUE(s.precedes(list[i - 1], list[i])) << i;
  const auto& order = s.order();
  std::vector<std::uint32_t> expected;
  for (std::uint32_t id : order)
    if (s.isActiveInScene(id) && !s.get(id)->behaviours.empty()) expected.push_back(id);
  EXPECT_EQ(list, expected);
}

// The lists kept in scene order compare places by the depth each object keeps: a subtree moved to
// another depth, deeper and back to the roots, with objects made inside it on the way, must leave
// every list in scene order.
TEST(SceneListsTest, ListsStayInSceneOrderWhenASubtreeMovesToAnotherDepth) {
  tests::HeadlessRuntime rt;
  engine::Scene& s = rt.scene();
  auto tagged = [](const char* name, Object parent) {
    Object o = scene::create(name);
    if (parent) o.setParent(parent);
    o.setTag("Scrollable");
    o.addBehaviour<Counter>();
    return o;
  };
  Object a = tagged("a", Object());
  Object a1 = tagged("a1", a);
  Object a2 = tagged("a2", a1);
  tagged("a3", a2);
  Object b = tagged("b", Object());
  Object b1 = tagged("b1", b);
  Object b2 = tagged("b2", b1);
  tagged("c", Object());

  auto expectSceneOrder = [&](const char* step) {
    std::vector<Object> expected, found;
    std::vector<std::uint32_t> behaviours;
    for (std::uint32_t id : s.order()) {
      if (!s.isActiveInScene(id)) continue;
      expected.emplace_back(id);
      behaviours.push_back(id);
    }
    scene::findAllByTag("Scrollable", found);
    EXPECT_EQ(found, expected) << step;
    EXPECT_EQ(s.behaviourObjects(), behaviours) << step;
  };
  expectSceneOrder("as built");
  a1.setParent(b2);  // a1, a2, a3 each two levels deeper, between b's subtree and c
  tagged("a4", a2);
  expectSceneOrder("moved deeper");
  a2.setParent(Object());  // a2 and its children to the roots, after c
  tagged("a5", a2);
  b1.setParent(a2);  // b1 with a1 inside it under the new root
  expectSceneOrder("moved to the roots");
  b1.setTag("Untagged");
  b1.setTag("Scrollable");
  a.setActive(false);
  a.setActive(true);
  expectSceneOrder("re-tagged and re-activated");
}

}  // namespace
}  // namespace velmora
