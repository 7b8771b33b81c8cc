// The same seed and frame time give the same game, across processes.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/text.hpp"
#include "velmora_process.hpp"

namespace velmora::e2e {
namespace {

TEST(Determinism, TwoProcessesWithOneSeedPlayTheSameGame) {
  const int frames = kSanitized ? 900 : 3600;
  const auto first = freshFolder("velmora-determinism");
  const auto second = freshFolder("velmora-determinism");
  ProcessRun a = runAutoplay(first, frames, 11);
  ProcessRun b = runAutoplay(second, frames, 11);
  ASSERT_EQ(a.exitCode, 0) << a.log;
  ASSERT_EQ(b.exitCode, 0) << b.log;
  ASSERT_TRUE(a.report.is_object());
  EXPECT_EQ(a.report, b.report);
  ASSERT_FALSE(a.dump.empty());
  EXPECT_EQ(platform::text::md5Hex(a.dump), platform::text::md5Hex(b.dump));
  std::filesystem::remove_all(first);
  std::filesystem::remove_all(second);
}

}  // namespace
}  // namespace velmora::e2e
