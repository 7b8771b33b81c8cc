// A live run on the real scene, played by the built-in player: one whole frame (the character,
// its contacts, a physics step, the track and everything else), and how many frames of headless
// autoplay run per second of wall time.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "engine/scene/behaviour_registry.hpp"
#include "game/state/game_state.hpp"
#include "platform/behaviour.hpp"
#include "platform/scene.hpp"
#include "support/game_statics.hpp"
#include "support/headless_runtime.hpp"

namespace velmora::tests {
namespace {

// The main scene with the built-in player, already in a run.
std::unique_ptr<HeadlessRuntime> liveRun() {
  resetGameStatics();
  HeadlessRuntime::Options options;
  options.seed = 7;
  auto rt = std::make_unique<HeadlessRuntime>(std::move(options));
  rt->loadMainScene();
  platform::scene::create("Autoplay").attach(engine::makeBehaviour("Autoplay"));
  // The autoplay taps the restart button once it shows; the walk-in takes two seconds.
  rt->run(240);
  return rt;
}

void LiveRunFrame(benchmark::State& state) {
  auto rt = liveRun();
  std::vector<double> micros;
  micros.reserve(1 << 16);
  for (auto _ : state) {
    // Only frames of a live run count; the menus between runs are stepped through untimed.
    while (game::GameState::state != game::gameStates::Play) {
      state.PauseTiming();
      rt->run(1);
      state.ResumeTiming();
    }
    const auto begin = std::chrono::steady_clock::now();
    rt->run(1);
    micros.push_back(
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - begin)
            .count());
  }
  std::sort(micros.begin(), micros.end());
  if (!micros.empty()) {
    state.counters["median_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[micros.size() * 99 / 100];
  }
}
BENCHMARK(LiveRunFrame)->Iterations(7200)->Unit(benchmark::kMicrosecond);

void AutoplayFramesPerSecond(benchmark::State& state) {
  auto rt = liveRun();
  constexpr int kFrames = 600;
  for (auto _ : state) rt->run(kFrames);
  state.SetItemsProcessed(state.iterations() * kFrames);
  state.counters["frames_per_s"] = benchmark::Counter(
      static_cast<double>(state.iterations() * kFrames), benchmark::Counter::kIsRate);
}
BENCHMARK(AutoplayFramesPerSecond)->Iterations(12)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velmora::tests
