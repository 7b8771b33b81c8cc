// Whole game frames during a run, each with a coin picked up (one write to the store), on a store
// that takes writes and on one whose write lock another process holds the whole time. The locked
// store keeps the writes in memory and retries now and then; no frame waits for the lock.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>

#include "engine/services/services.hpp"
#include "game/controller/game_controller.hpp"
#include "game/state/helper.hpp"
#include "support/game_fixture.hpp"

namespace {

using velmora::game::Helper;
using Clock = std::chrono::steady_clock;

void BM_FrameWithACoinWrite(benchmark::State& state) {
  const bool locked = state.range(0) != 0;
  velmora::tests::GameFixture game;
  game.start(2);
  game.controller().gameRestart();
  game.run(150);

  sqlite3* other = nullptr;
  if (locked) {
    const std::string file = (game.rt().dataDir() / "settings.db").string();
    sqlite3_open(file.c_str(), &other);
    sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  }
  double worst = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    Helper::addCoins();
    game.run(1);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    worst = std::max(worst, seconds);
    state.SetIterationTime(seconds);
  }
  auto& store = velmora::engine::Services::current().settings();
  state.counters["worst_ms"] = worst * 1000;
  state.counters["waiting_writes"] = static_cast<double>(store.pendingWrites());
  if (other) {
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);
  }
}
BENCHMARK(BM_FrameWithACoinWrite)
    ->ArgName("locked")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(3.0);

}  // namespace
