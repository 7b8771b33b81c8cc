// The whole game played by the built-in player, headless, from a fresh installation.
#include <gtest/gtest.h>

#include <filesystem>

#include "velmora_process.hpp"

namespace velmora::e2e {
namespace {

TEST(AutoplayRun, PlaysRunsDiesRestartsAndFillsTheWallet) {
  // Two minutes of game time at 60 frames per second; under the sanitizers a shorter stretch.
  const int frames = kSanitized ? 2400 : 7200;
  const auto dataDir = freshFolder("velmora-autoplay");
  ProcessRun run = runAutoplay(dataDir, frames, 7);
  ASSERT_EQ(run.exitCode, 0) << run.log;
  ASSERT_TRUE(run.report.is_object()) << run.log;
  const nlohmann::json& report = run.report;
  EXPECT_EQ(report.value("frames", 0), frames);
  // The built-in player dies, restarts through the menu and plays on.
  EXPECT_GE(report.value("deaths", 0), 1) << report.dump();
  EXPECT_GE(report.value("runs", 0), 2) << report.dump();
  // Coins picked up reach the stored wallet at once.
  EXPECT_GE(report.value("wallet", 0), 1) << report.dump();
  // The stored best score of a fresh installation is the best run of this session.
  if (!kSanitized) {
    EXPECT_GE(report.value("best_score", 0), 10) << report.dump();
  }
  EXPECT_FALSE(run.dump.empty());
  std::filesystem::remove_all(dataDir);
}

}  // namespace
}  // namespace velmora::e2e
