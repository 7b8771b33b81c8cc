// The game's frame routine during a run, with the full track, the obstacle pools and the urban
// scenery in the scene, and a run restart (a fresh track, coins and the first obstacles).

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "game/controller/game_controller.hpp"
#include "game/state/game_state.hpp"
#include "game/state/helper.hpp"
#include "support/game_fixture.hpp"

namespace {

using velmora::game::GameController;
using velmora::game::GameState;
using velmora::game::gameStates;
using velmora::game::Helper;
using velmora::tests::GameFixture;
using Clock = std::chrono::steady_clock;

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
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  state.counters["objects"] = static_cast<double>(running.game.rt().scene().objectCount());
}
BENCHMARK(BM_PlayFrameRoutine)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// Every placement leaves a spare in the pool and a restart returns the live obstacles to it, so
// the pool grows with each restart; a fresh game every 50 restarts keeps it at a size a long
// session reaches (about 75 + 7 per restart).
void BM_GameRestart(benchmark::State& state) {
  auto running = std::make_unique<RunningGame>();
  int restarts = 0;
  for (auto _ : state) {
    if (++restarts > 50) {
      state.PauseTiming();
      running.reset();
      running = std::make_unique<RunningGame>();
      restarts = 1;
      state.ResumeTiming();
    }
    const auto start = Clock::now();
    running->gc->gameRestart();
    const auto end = Clock::now();
    running->game.rt().scene().flushDestroyed();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  state.counters["pool"] = running->gc->obstacleObjects.childCount();
}
BENCHMARK(BM_GameRestart)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
