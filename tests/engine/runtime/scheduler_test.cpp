// The frame order: starts before first updates (active objects only), updates in scene order,
// tasks after updates and before late updates, destroys at the end; clock values.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <algorithm>

#include "platform/app.hpp"
#include "platform/behaviour.hpp"
#include "platform/clock.hpp"
#include "platform/scene.hpp"
#include "platform/task.hpp"
#include "support/headless_runtime.hpp"

namespace velmora {
namespace {

using platform::Object;
namespace scene = platform::scene;

// Small behaviours and tasks append lines to one shared journal while a headless runtime steps a
// given number of frames. The tests then compare the journal with the exact sequence of calls, or
// read the frame number and the clocks between runs. Each test builds its runtime first, then its
// objects, and only then runs frames; the platform calls themselves take no runtime argument.
std::vector<std::string> journal;

// The name prefix tells probes apart, so the order of several on one object, or across objects,
// can be read from the journal alone.
struct Probe : platform::BehaviourOf<Probe> {
  std::string name;
  explicit Probe(std::string n = {}) : name(std::move(n)) {}
  void start() override { journal.push_back(name + ".start"); }
  void update() override { journal.push_back(name + ".update"); }
  void afterUpdate() override { journal.push_back(name + ".late"); }
};

// The name is taken by value so that the copy lives in the coroutine's own frame; a reference to
// the caller's temporary would dangle once the wait suspends. The first line is logged inside the
// call itself, the second when the task is resumed.
platform::Task waitAndLog(std::string name, float seconds) {
  journal.push_back(name + ".begin");
  co_await platform::waitSeconds(seconds);
  journal.push_back(name + ".resumed@" + std::to_string(platform::frameNumber()));
}

platform::Task nextFrameTask() {
  co_await platform::nextFrame();
  journal.push_back("next@" + std::to_string(platform::frameNumber()));
}

struct TaskStarter : platform::BehaviourOf<TaskStarter> {
  void update() override {
    // update() runs every frame, so without this check frame 2 would start both tasks again.
    if (platform::frameNumber() == 1) {
      waitAndLog("zero", 0);  // resumes in the task phase of this same frame
      nextFrameTask();
    }
    // Logged after the two calls to show that a task runs up to its first wait inside the call:
    // "zero.begin" comes before "starter.update".
    journal.push_back("starter.update");
  }
  void afterUpdate() override { journal.push_back("starter.late"); }
};

class SchedulerTest : public ::testing::Test {
 protected:
  // The journal outlives each test, so lines left by one would otherwise turn up in the next one's
  // comparison.
  void SetUp() override { journal.clear(); }
};

TEST_F(SchedulerTest, StartsUpdatesTasksAfterUpdatesInOrder) {
  tests::HeadlessRuntime rt;
  Object a = scene::create("A");
  a.addBehaviour<Probe>("a1");
  a.addBehaviour<Probe>("a2");
  Object child = scene::create("Child");
  child.addBehaviour<Probe>("child");
  Object b = scene::create("B");
  b.addBehaviour<Probe>("b");
  child.setParent(a);  // scene order: A, Child, B
  Object starter = scene::create("Starter");
  starter.addBehaviour<TaskStarter>();

  rt.run(2);
  // Two behaviours on one object run in the order they were added. TaskStarter has no start() of
  // its own, hence no "starter.start", and frame 2 has no start lines because each start runs
  // once.
  std::vector<std::string> expected = {
      "a1.start", "a2.start", "child.start", "b.start", "a1.update", "a2.update", "child.update",
      "b.update", "zero.begin", "starter.update", "zero.resumed@1", "a1.late", "a2.late",
      "child.late", "b.late", "starter.late",
      // frame 2
      "a1.update", "a2.update", "child.update", "b.update", "starter.update", "next@2", "a1.late",
      "a2.late", "child.late", "b.late", "starter.late"};
  EXPECT_EQ(journal, expected);
}

TEST_F(SchedulerTest, InactiveObjectsStartWhenActivatedAndCreatedOnesStartBeforeUpdating) {
  tests::HeadlessRuntime rt;
  Object sleeper = scene::create("Sleeper");
  sleeper.addBehaviour<Probe>("sleeper");
  // Switched off before the first frame, so its start is still owed when the spawner wakes it.
  sleeper.setActive(false);

  struct Spawner : platform::BehaviourOf<Spawner> {
    Object sleeper;
    void start() override {
      // Made during the start pass: starts and updates in this frame.
      scene::create("Early").addBehaviour<Probe>("early");
    }
    void update() override {
      if (platform::frameNumber() == 1) {
        // Made during the updates: starts next frame, before its first update.
        scene::create("Late").addBehaviour<Probe>("late");
        sleeper.setActive(true);
      }
    }
  };
  // The field is filled in before the first frame, since the spawner's update uses it in frame 1.
  scene::create("Spawner").addBehaviour<Spawner>()->sleeper = sleeper;

  rt.run(1);
  // Spawner logs nothing itself. Sleeper and Late are both missing here although they are active
  // by the end of this frame.
  EXPECT_EQ(journal, (std::vector<std::string>{"early.start", "early.update", "early.late"}));
  journal.clear();
  rt.run(1);
  // Exact order: starts in scene order first, then updates in scene order.
  std::vector<std::string> expected = {"sleeper.start", "late.start",  "sleeper.update",
                                       "early.update",  "late.update", "sleeper.late",
                                       "early.late",    "late.late"};
  EXPECT_EQ(journal, expected);
}

TEST_F(SchedulerTest, DestroyedObjectsRunTheirFrameAndTheirTasksAreDropped) {
  tests::HeadlessRuntime rt;
  struct Waiter : platform::BehaviourOf<Waiter> {
    void start() override { waitAndLog("waiter", 0.05f); }
  };
  // Waiter is added before the probe, which puts "waiter.begin" ahead of "w.start".
  Object waiter = scene::create("Waiter");
  waiter.addBehaviour<Waiter>();
  waiter.addBehaviour<Probe>("w");
  rt.run(1);
  scene::destroy(waiter);
  rt.run(1);  // still updated in the frame it was destroyed in
  rt.run(10);
  EXPECT_EQ(journal, (std::vector<std::string>{"waiter.begin", "w.start", "w.update", "w.late",
                                               "w.update", "w.late"}));
  // The missing "waiter.resumed" line could also mean a task that still waits; the empty waiting
  // list shows that it is gone.
  EXPECT_EQ(rt.runtime().tasks().waiting(), 0u);
}

TEST_F(SchedulerTest, GameTimeStartsAtZeroAndAdvancesByTheScaledFrameTime) {
  tests::HeadlessRuntime::Options options;
  options.frameTime = 0.5f;  // above the cap
  tests::HeadlessRuntime rt(std::move(options));
  rt.run(1);
  EXPECT_EQ(platform::frameNumber(), 1u);
  EXPECT_FLOAT_EQ(platform::gameTime(), 0.0f);
  EXPECT_FLOAT_EQ(platform::frameTime(), 0.333f);
  rt.run(1);
  // The first frame stays at zero and each later one adds its own frame time, here the capped
  // 0.333 instead of 0.5.
  EXPECT_FLOAT_EQ(platform::gameTime(), 0.333f);
  // A scale set between frames applies to the next one: 0.333 * 0.5 = 0.1665, for a game time of
  // 0.4995.
  platform::setTimeScale(0.5f);
  rt.run(1);
  EXPECT_FLOAT_EQ(platform::frameTime(), 0.1665f);
  EXPECT_FLOAT_EQ(platform::gameTime(), 0.333f + 0.1665f);
  // The interface's clock is not scaled: a caret blinks on while the game stands still.
  platform::setTimeScale(0.0f);
  rt.run(1);
  EXPECT_FLOAT_EQ(platform::gameTime(), 0.333f + 0.1665f);
  // Frames 2, 3 and 4 each add the full 0.333, whatever the scale; the cap still applies.
  EXPECT_NEAR(rt.runtime().interfaceTime(), 3 * 0.333, 1e-6);
}

TEST_F(SchedulerTest, WaitSecondsResumesInTheFirstFrameThatLate) {
  tests::HeadlessRuntime::Options options;
  options.frameTime = 0.1f;
  tests::HeadlessRuntime rt(std::move(options));
  struct Starter : platform::BehaviourOf<Starter> {
    void start() override { waitAndLog("w", 0.25f); }  // game time 0 → resumes at >= 0.25
  };
  scene::create("S").addBehaviour<Starter>();
  // One frame more than the wait needs, so a second resume would show up in the journal.
  rt.run(5);
  // Game time per frame: 0, 0.1, 0.2, 0.3 (frame 4) ...
  EXPECT_EQ(journal, (std::vector<std::string>{"w.begin", "w.resumed@4"}));
}

TEST_F(SchedulerTest, UnfocusedWindowPausesEverything) {
  tests::HeadlessRuntime rt;
  scene::create("P").addBehaviour<Probe>("p");
  // The first argument is the number of the poll that delivers the event. Focus lost at poll 2
  // holds back the frames of polls 2, 3 and 4, and the poll that brings it back already runs one.
  rt.input().focus(2, false);
  rt.input().focus(5, true);
  rt.run(6);  // polls 1..6; frames run at polls 1, 5, 6
  EXPECT_EQ(platform::frameNumber(), 3u);
  EXPECT_EQ(std::count(journal.begin(), journal.end(), "p.update"), 3);
  EXPECT_FALSE(rt.audio().paused());
}

TEST_F(SchedulerTest, QuitEndsTheRun) {
  tests::HeadlessRuntime rt;
  // The poll that delivers the quit runs no frame, so polls 1 to 3 give three frames.
  rt.input().quit(4);  // the window is closed
  EXPECT_FALSE(rt.run(10));
  EXPECT_EQ(platform::frameNumber(), 3u);
}

TEST_F(SchedulerTest, QuitApplicationEndsAfterTheFrame) {
  tests::HeadlessRuntime rt;
  struct Quitter : platform::BehaviourOf<Quitter> {
    void update() override {
      // Asked for in the middle of frame 2, yet that frame's late updates still run: "late@2" is
      // logged and "late@3" is not.
      if (platform::frameNumber() == 2) platform::quitApplication();
    }
    void afterUpdate() override {
      journal.push_back("late@" + std::to_string(platform::frameNumber()));
    }
  };
  scene::create("Q").addBehaviour<Quitter>();
  EXPECT_FALSE(rt.run(10));
  EXPECT_EQ(platform::frameNumber(), 2u);
  EXPECT_EQ(journal, (std::vector<std::string>{"late@1", "late@2"}));
}

}  // namespace
}  // namespace velmora
