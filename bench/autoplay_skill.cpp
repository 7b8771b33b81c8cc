// How well the built-in player plays: two minutes of game time from a fresh installation for each
// of many seeds, on the real scene. Not a speed figure: the counters are the skill (scores per run,
// the best score of a session, how long a run lasts), to compare before and after a change to the
// player or to the game's difficulty. The tests only check what must hold whatever the skill.
//
//   build/release/bench/bench_autoplay_skill                    # 32 seeds
//   build/release/bench/bench_autoplay_skill --benchmark_filter=AutoplaySkill/8/   # 8 seeds

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <variant>
#include <vector>

#include "engine/scene/behaviour_registry.hpp"
#include "game/state/helper.hpp"
#include "platform/scene.hpp"
#include "support/game_statics.hpp"
#include "support/headless_runtime.hpp"

namespace velmora::tests {
namespace {

constexpr int kFrames = 7200;  // two minutes at 60 frames per second

// What one seed's session gave.
struct Session {
  std::vector<int> runScores;  // the score of every run that ended in a death
  int bestScore = 0;
  int wallet = 0;
};

int reportInt(HeadlessRuntime& rt, const char* key) {
  const auto& values = rt.runtime().reportValues();
  const auto it = values.find(key);
  if (it == values.end()) return 0;
  if (const auto* i = std::get_if<int>(&it->second)) return *i;
  return 0;
}

Session playSession(std::uint64_t seed) {
  resetGameStatics();
  HeadlessRuntime::Options options;
  options.seed = seed;
  HeadlessRuntime rt(std::move(options));
  rt.loadMainScene();
  platform::scene::create("Autoplay").attach(engine::makeBehaviour("Autoplay"));
  Session session;
  int deaths = 0;
  for (int frame = 0; frame < kFrames; ++frame) {
    rt.run(1);
    // A death counts in the report in the frame its sequence runs, with the run's score.
    const int now = reportInt(rt, "deaths");
    if (now > deaths) session.runScores.push_back(game::Helper::getScore());
    deaths = now;
  }
  session.bestScore = reportInt(rt, "best_score");
  session.wallet = reportInt(rt, "wallet");
  return session;
}

void AutoplaySkill(benchmark::State& state) {
  const int seeds = static_cast<int>(state.range(0));
  std::vector<Session> sessions;
  for (auto _ : state) {
    sessions.clear();
    for (int seed = 1; seed <= seeds; ++seed) sessions.push_back(playSession(seed));
  }
  std::vector<int> scores, bests;
  double wallets = 0;
  for (const Session& s : sessions) {
    scores.insert(scores.end(), s.runScores.begin(), s.runScores.end());
    bests.push_back(s.bestScore);
    wallets += s.wallet;
  }
  std::sort(scores.begin(), scores.end());
  std::sort(bests.begin(), bests.end());
  double total = 0;
  for (int s : scores) total += s;
  const auto n = static_cast<double>(sessions.size());
  state.counters["runs_per_session"] = static_cast<double>(scores.size()) / n;
  state.counters["score_mean"] = scores.empty() ? 0 : total / static_cast<double>(scores.size());
  state.counters["score_median"] = scores.empty() ? 0 : scores[scores.size() / 2];
  state.counters["zero_score_runs"] =
      static_cast<double>(std::count(scores.begin(), scores.end(), 0));
  state.counters["best_min"] = bests.empty() ? 0 : bests.front();
  state.counters["best_median"] = bests.empty() ? 0 : bests[bests.size() / 2];
  state.counters["best_max"] = bests.empty() ? 0 : bests.back();
  state.counters["wallet_mean"] = wallets / n;
}
BENCHMARK(AutoplaySkill)->Arg(8)->Arg(32)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace velmora::tests
