// The game as a long session plays it: one game, the built-in player, 1,000 restarts. Figures for
// the first and the last hundred runs side by side (a cost that grows with play time shows as a
// ratio above 1): the simulation frame (the whole runtime frame, headless, so nothing is drawn),
// the frames per second that makes, and the run restart. Also the game's frame routine alone in
// the middle of a run.
//
// The built-in player plays through input as a person does, but it also thinks: every few frames
// it predicts thousands of flight frames to choose a hold. A person's phone does not pay for
// that, so "SimulationFrame" is the frame less the built-in player's own update (timed where it
// runs); "SimulationFrameWithAutoplay" and the frames per second include it.
//
// Each figure is a row of `make bench`'s table (median and p90 over the frames or restarts of
// the group; see bench/support/table_main.cpp).

#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/runtime/frame_stats.hpp"
#include "engine/scene/behaviour_registry.hpp"
#include "game/autoplay/autoplay.hpp"
#include "game/controller/game_controller.hpp"
#include "game/state/game_state.hpp"
#include "game/state/helper.hpp"
#include "platform/scene.hpp"
#include "support/game_fixture.hpp"

namespace {

using velmora::engine::FrameTimeStats;
using velmora::game::GameController;
using velmora::game::GameState;
using velmora::game::gameStates;
using velmora::game::Helper;
using velmora::tests::GameFixture;
using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// CPU time of this thread: on a shared, busy machine the wall clock also counts the time the
// thread waited for a core; this does not, so a trend over the session shows through the noise.
double threadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The built-in player with its own update timed, so the frame can be measured without it.
class TimedAutoplay : public velmora::game::Autoplay {
 public:
  void update() override {
    const auto start = Clock::now();
    Autoplay::update();
    spent += seconds(start, Clock::now());
  }
  double spent = 0;  // seconds in update since the caller last cleared it
};

// What one group of runs measured.
struct Group {
  FrameTimeStats frames;    // runtime frames less the built-in player's update
  FrameTimeStats whole;     // runtime frames as they ran, the built-in player included
  FrameTimeStats cpu;       // the same frames in thread CPU time
  FrameTimeStats restarts;  // gameRestart calls
  double frameSeconds = 0;  // sum of the frame times
  std::size_t objects = 0;  // scene objects at the group's end
  int pool = 0;             // obstacle folder members at the group's end
};

struct Session {
  Group first, last;
  int runs = 0;
};

// Runs per session (VELMORA_BENCH_RUNS overrides, at least 200) and frames per run.
int sessionRuns() {
  const char* text = std::getenv("VELMORA_BENCH_RUNS");
  int runs = text ? std::atoi(text) : 1000;
  return runs < 200 ? 200 : runs;
}
constexpr int kFramesPerRun = 240;  // four seconds of play, then the next restart
constexpr int kGroup = 100;

const Session& session() {
  static std::unique_ptr<Session> done;
  if (done) return *done;
  done = std::make_unique<Session>();
  Session& s = *done;
  GameFixture game;
  game.start(2);
  velmora::platform::Object player = velmora::platform::scene::create("Autoplay");
  auto* autoplay = player.addBehaviour<TimedAutoplay>();
  GameController& gc = game.controller();
  velmora::engine::Runtime& rt = game.rt().runtime();
  s.runs = sessionRuns();
  for (int run = 1; run <= s.runs; ++run) {
    Group* group = run <= kGroup ? &s.first : run > s.runs - kGroup ? &s.last : nullptr;
    auto a = Clock::now();
    gc.gameRestart();
    auto b = Clock::now();
    if (group) group->restarts.add(seconds(a, b));
    for (int f = 0; f < kFramesPerRun; ++f) {
      autoplay->spent = 0;
      const double cpuStart = threadSeconds();
      auto start = Clock::now();
      rt.runFrame();
      auto end = Clock::now();
      const double cpuEnd = threadSeconds();
      if (group) {
        group->frames.add(seconds(start, end) - autoplay->spent);
        group->whole.add(seconds(start, end));
        group->cpu.add(cpuEnd - cpuStart - autoplay->spent);
        group->frameSeconds += seconds(start, end);
      }
    }
    if (group) {
      group->objects = rt.scene().objectCount();
      group->pool = gc.obstacleObjects.childCount();
    }
  }
  return s;
}

void report(benchmark::State& state, double median, double p90, double took, const char* label) {
  for (auto _ : state) state.SetIterationTime(took);
  state.counters["median"] = median;
  state.counters["p90"] = p90;
  state.SetLabel(label);
}

void BM_SimulationFrame(benchmark::State& state, bool last) {
  const Session& s = session();
  const Group& g = last ? s.last : s.first;
  auto f = g.frames.summary();
  report(state, f.median * 1e3, f.p90 * 1e3, f.median / 1e3,
         last ? "unit=us;goal=<= 1.1x the first hundred's median" : "unit=us;goal=<= 50 median");
  state.counters["p99"] = f.p99 * 1e3;
  state.counters["max"] = f.max * 1e3;
  state.counters["objects"] = static_cast<double>(g.objects);
  state.counters["pool"] = g.pool;
  if (last) state.counters["ratio"] = f.median / s.first.frames.summary().median;
}

void BM_SimulationFrameP99(benchmark::State& state, bool last) {
  const Group& g = last ? session().last : session().first;
  auto f = g.frames.summary();
  report(state, f.p99 * 1e3, f.p99 * 1e3, f.p99 / 1e3, "unit=us;goal=<= 100");
}

void BM_SimulationFrameWithAutoplay(benchmark::State& state, bool last) {
  const Group& g = last ? session().last : session().first;
  auto f = g.whole.summary();
  report(state, f.median * 1e3, f.p90 * 1e3, f.median / 1e3, "unit=us;goal=-");
  state.counters["p99"] = f.p99 * 1e3;
  state.counters["max"] = f.max * 1e3;
}

void BM_SimulationFrameWithAutoplayP99(benchmark::State& state, bool last) {
  const Group& g = last ? session().last : session().first;
  auto f = g.whole.summary();
  report(state, f.p99 * 1e3, f.p99 * 1e3, f.p99 / 1e3, "unit=us;goal=-");
}

void BM_SimulationFrameCpu(benchmark::State& state, bool last) {
  const Session& s = session();
  const Group& g = last ? s.last : s.first;
  auto f = g.cpu.summary();
  report(state, f.median * 1e3, f.p90 * 1e3, f.median / 1e3,
         last ? "unit=us cpu;goal=<= 1.1x the first hundred's median" : "unit=us cpu;goal=-");
  if (last) state.counters["ratio"] = f.median / s.first.cpu.summary().median;
}

void BM_AutoplayFramesPerSecond(benchmark::State& state, bool last) {
  const Group& g = last ? session().last : session().first;
  double fps = static_cast<double>(g.whole.count()) / g.frameSeconds;
  // The p90 frame rate is the rate of the p90 frame (slower than the median's).
  auto f = g.whole.summary();
  report(state, 1e3 / f.median, 1e3 / f.p90, g.frameSeconds,
         "unit=frames/s;goal=>= 25000, flat over the session");
  state.counters["mean_fps"] = fps;
}

// What the scene holds at the end of the group: a pool that grows shows here first.
void BM_SceneObjects(benchmark::State& state, bool last) {
  const Group& g = last ? session().last : session().first;
  const double objects = static_cast<double>(g.objects);
  report(state, objects, objects, 1e-6, "unit=objects;goal=flat over the session");
  state.counters["pool"] = g.pool;
}

void BM_Restart(benchmark::State& state, bool last) {
  const Group& g = last ? session().last : session().first;
  auto r = g.restarts.summary();
  report(state, r.median, r.p90, r.median / 1e3, "unit=ms;goal=flat over the session");
}

// A game in the middle of a run: walked in, on the ground, scrolling.
struct RunningGame {
  GameFixture game;
  GameController* gc = nullptr;
  RunningGame() {
    game.start(2);
    gc = &game.controller();
    gc->gameRestart();
    game.run(150);
  }
};

void BM_PlayFrameRoutine(benchmark::State& state) {
  RunningGame running;
  GameController& gc = *running.gc;
  for (auto _ : state) {
    GameState::Change(gameStates::Play);
    Helper::setGrounded(true);
    const auto start = Clock::now();
    gc.update();
    const auto end = Clock::now();
    // Blocks recycled by the routine leave at the end of a frame.
    running.game.rt().scene().flushDestroyed();
    state.SetIterationTime(seconds(start, end));
  }
  state.counters["objects"] = static_cast<double>(running.game.rt().scene().objectCount());
}

const int registered = [] {
  for (bool last : {false, true}) {
    const std::string group = last ? "/last100" : "/first100";
    auto once = [](benchmark::internal::Benchmark* b) {
      b->UseManualTime()->Iterations(1)->Repetitions(1)->Unit(benchmark::kMicrosecond);
    };
    once(benchmark::RegisterBenchmark(("SimulationFrame" + group).c_str(), BM_SimulationFrame,
                                      last));
    once(benchmark::RegisterBenchmark(("SimulationFrameP99" + group).c_str(),
                                      BM_SimulationFrameP99, last));
    once(benchmark::RegisterBenchmark(("SimulationFrameWithAutoplay" + group).c_str(),
                                      BM_SimulationFrameWithAutoplay, last));
    once(benchmark::RegisterBenchmark(("SimulationFrameWithAutoplayP99" + group).c_str(),
                                      BM_SimulationFrameWithAutoplayP99, last));
    once(benchmark::RegisterBenchmark(("SimulationFrameCpu" + group).c_str(),
                                      BM_SimulationFrameCpu, last));
    once(benchmark::RegisterBenchmark(("AutoplayFramesPerSecond" + group).c_str(),
                                      BM_AutoplayFramesPerSecond, last));
    once(benchmark::RegisterBenchmark(("Restart" + group).c_str(), BM_Restart, last));
    once(benchmark::RegisterBenchmark(("SceneObjects" + group).c_str(), BM_SceneObjects, last));
  }
  benchmark::RegisterBenchmark("PlayFrameRoutine", BM_PlayFrameRoutine)
      ->UseManualTime()
      ->Unit(benchmark::kMicrosecond)
      ->MinTime(1.0);
  return 0;
}();

}  // namespace
