// The same seed and frame time give the same game, across processes, and the game of one seed is
// the one recorded in the tree: a change of gameplay shows in review as a changed reference.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/text.hpp"
#include "velmora_process.hpp"

namespace velmora::e2e {
namespace {

TEST(Determinism, TwoProcessesWithOneSeedPlayTheSameGame) {
  constexpr int kFrames = 1800;
  const auto first = freshFolder("velmora-determinism");
  const auto second = freshFolder("velmora-determinism");
  ProcessRun a = runAutoplay(first, kFrames, 11);
  ProcessRun b = runAutoplay(second, kFrames, 11);
  ASSERT_EQ(a.exitCode, 0) << a.log;
  ASSERT_EQ(b.exitCode, 0) << b.log;
  ASSERT_TRUE(a.report.is_object());
  EXPECT_EQ(a.report, b.report);
  ASSERT_FALSE(a.dump.empty());
  EXPECT_EQ(platform::text::md5Hex(a.dump), platform::text::md5Hex(b.dump));
  std::filesystem::remove_all(first);
  std::filesystem::remove_all(second);
}

// The reference run: a fresh installation played by the autoplay for a seed and a frame count,
// summed up by its report and the MD5 of its scene dump at exit. Any change that alters gameplay
// (rules, content, physics, the autoplay, the random draws) changes it; such a change records it
// again in the same commit, saying why:
//   make determinism-update WHY="obstacles come one position sooner"
// (which runs this test with VELMORA_UPDATE_DETERMINISM set to the reason).
const std::filesystem::path kReferenceFile =
    std::filesystem::path(VELMORA_SOURCE_DIR) / "tests/e2e/determinism_reference.json";

nlohmann::json readReference() {
  std::ifstream in(kReferenceFile);
  std::stringstream text;
  text << in.rdbuf();
  return nlohmann::json::parse(text.str(), nullptr, false);
}

TEST(Determinism, TheReferenceRunPlaysAsRecorded) {
  const nlohmann::json reference = readReference();
  ASSERT_TRUE(reference.is_object()) << kReferenceFile << " is missing or not JSON";
  const int seed = reference.value("seed", 11);
  const int frames = reference.value("frames", 1800);

  const auto folder = freshFolder("velmora-reference");
  ProcessRun run = runAutoplay(folder, frames, seed);
  std::filesystem::remove_all(folder);
  ASSERT_EQ(run.exitCode, 0) << run.log;
  ASSERT_TRUE(run.report.is_object()) << run.log;
  ASSERT_FALSE(run.dump.empty());
  const std::string dumpMd5 = platform::text::md5Hex(run.dump);

  if (const char* why = std::getenv("VELMORA_UPDATE_DETERMINISM")) {
    ASSERT_TRUE(*why) << "say why the gameplay changed: make determinism-update WHY=\"...\"";
    nlohmann::json updated = {{"seed", seed},
                              {"frames", frames},
                              {"report", run.report},
                              {"dump_md5", dumpMd5},
                              {"why", why}};
    std::ofstream(kReferenceFile) << updated.dump(2) << '\n';
    std::cout << "recorded " << kReferenceFile << ": " << updated.dump() << '\n';
    return;
  }

  const std::string howToUpdate =
      "\nThe seeded reference run no longer plays as recorded in tests/e2e/"
      "determinism_reference.json. If this change alters gameplay on purpose, record the run "
      "again in the same commit, saying why:\n  make determinism-update WHY=\"<what changed in "
      "the game>\"\nOtherwise the game lost its determinism or changed by accident.";
  EXPECT_EQ(run.report, reference["report"])
      << "report now: " << run.report.dump() << howToUpdate;
  EXPECT_EQ(dumpMd5, reference.value("dump_md5", "")) << "scene dump MD5 now: " << dumpMd5
                                                      << howToUpdate;
}

}  // namespace
}  // namespace velmora::e2e
