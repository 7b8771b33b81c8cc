// The whole game played by the built-in player, headless, from a fresh installation: what must
// hold whatever the player's skill (how well it plays is measured in bench/autoplay_skill.cpp).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/services/settings_store.hpp"
#include "game/state/stored_keys.hpp"
#include "velmora_process.hpp"

namespace velmora::e2e {
namespace {

namespace keys = game::keys;

TEST(AutoplayRun, PlaysRunsDiesRestartsAndFillsTheWallet) {
  // Forty seconds of game time at 60 frames per second, in both builds.
  constexpr int kFrames = 2400;
  const auto dataDir = freshFolder("velmora-autoplay");
  ProcessRun run = runAutoplay(dataDir, kFrames, 7);
  ASSERT_EQ(run.exitCode, 0) << run.log;
  ASSERT_TRUE(run.report.is_object()) << run.log;
  const nlohmann::json& report = run.report;
  SCOPED_TRACE(report.dump());
  EXPECT_EQ(report.value("frames", 0), kFrames);

  const int runs = report.value("runs", -1);
  const int deaths = report.value("deaths", -1);
  const int score = report.value("score", -1);
  const int best = report.value("best_score", -1);
  const int wallet = report.value("wallet", -1);
  const std::string state = report.value("state", "");

  // Runs start, end in deaths, and a fresh run follows a death through the menu.
  EXPECT_GE(deaths, 1);
  EXPECT_GE(runs, 2);
  // Every run but the one still going ended in a death.
  const bool playing = state == "InitPlay" || state == "Play";
  EXPECT_EQ(runs, deaths + (playing ? 1 : 0)) << "state " << state;
  // The player clears obstacles (a player that never jumps scores nothing) and picks up coins,
  // which go to the wallet of a fresh installation at once.
  EXPECT_GE(best, 1);
  EXPECT_GE(best, score);
  EXPECT_GE(wallet, 1);

  // The report says what the store holds.
  engine::SettingsStore store((dataDir / "settings.db").string(), [](std::string_view) {});
  EXPECT_EQ(store.getInt(keys::kCoins), wallet);
  EXPECT_EQ(store.getInt(keys::kHighscore), best);
  EXPECT_EQ(store.getInt(keys::kTryCount), runs);

  EXPECT_FALSE(run.dump.empty());
  std::filesystem::remove_all(dataDir);
}

}  // namespace
}  // namespace velmora::e2e
