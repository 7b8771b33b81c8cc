// The log file a user lives with: timestamped, rotated, no player name or identifier in clear.

#include "engine/services/log.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/case_names.hpp"

namespace velmora::engine {
namespace {

namespace fs = std::filesystem;

// Log output goes to a file in a temporary directory and is read back whole from disk, to check
// line format, rotation and the size carried over from an existing file. Masking is checked apart
// from that, as a plain function from one string to another. The reading is binary so that bytes
// come back unchanged, and a file that cannot be opened reads as empty text.
std::string slurp(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's files.
    dir_ = fs::temp_directory_path() / ("velmora-log-test-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  // The "state" directory is not made here or in SetUp, so a test that puts a file there before
  // the log exists must create it first.
  LogConfig config() const {
    LogConfig c;
    c.file = (dir_ / "state" / "velmora.log").string();
    c.terminal = false;
    return c;
  }
  fs::path dir_;
};

TEST_F(LogTest, FileLinesCarryATimestampAndALevelAndMemoryKeepsThemAsWritten) {
  {
    // The inner block destroys the log before its file is read back.
    Log log(config());
    log.write("first");
    log.write(LogLevel::Warning, "settings: cannot save");
    EXPECT_EQ(log.recent().back(), "settings: cannot save");
  }
  std::istringstream lines(slurp(dir_ / "state" / "velmora.log"));
  std::string first, second;
  std::getline(lines, first);
  std::getline(lines, second);
  // 2026-12-24T10:47:14.266Z debug first
  ASSERT_GE(first.size(), 25u) << first;
  // The timestamp fills indexes 0 to 23, ending in 'Z', so substr(24) starts at the space before
  // the level. A write without a level is marked debug.
  EXPECT_EQ(first[4], '-');
  EXPECT_EQ(first[10], 'T');
  EXPECT_EQ(first[23], 'Z');
  EXPECT_EQ(first.substr(24), " debug first");
  EXPECT_EQ(second.substr(24), " warning settings: cannot save");
}

TEST_F(LogTest, AFullFileIsRotatedKeepingTwoOldOnes) {
  LogConfig c = config();
  c.rotateBytes = 200;
  Log log(c);
  // With timestamp, level and newline a two-digit line takes 24 + 7 + 35 + 1 = 67 bytes, so at
  // most two fit in 200. Forty lines therefore fill far more than the three files that are kept.
  for (int i = 0; i < 40; ++i) log.write("line number " + std::to_string(i) + " of the rotation test");
  const fs::path file = c.file;
  EXPECT_TRUE(fs::exists(file));
  EXPECT_TRUE(fs::exists(file.string() + ".1"));
  EXPECT_TRUE(fs::exists(file.string() + ".2"));
  EXPECT_FALSE(fs::exists(file.string() + ".3"));
  for (const std::string suffix : {"", ".1", ".2"})
    EXPECT_LE(fs::file_size(file.string() + suffix), 200u) << suffix;
  // The newest line is in the live file, the one before the last rotation in .1.
  EXPECT_NE(slurp(file).find("line number 39 "), std::string::npos);
  EXPECT_EQ(slurp(file.string() + ".2").find("line number 39 "), std::string::npos);
}

TEST_F(LogTest, AFileFromAnEarlierSessionCountsTowardsItsSize) {
  LogConfig c = config();
  c.rotateBytes = 300;
  fs::create_directories(fs::path(c.file).parent_path());
  // The temporary stream closes at the end of this statement, so its 291 bytes are on disk before
  // the log opens the file. The next line needs 63 more, and 354 is over the limit of 300.
  std::ofstream(c.file) << std::string(290, 'x') << "\n";
  Log log(c);
  log.write("one more line that does not fit");
  EXPECT_TRUE(fs::exists(c.file + ".1"));
  EXPECT_EQ(slurp(c.file).find("xxx"), std::string::npos);
}

struct MaskCase {
  const char* name;
  const char* line;
  const char* masked;
  // Lets gtest print the case name instead of the raw bytes of the struct.
  friend void PrintTo(const MaskCase& c, std::ostream* os) { *os << c.name; }
};

class LogMask : public ::testing::TestWithParam<MaskCase> {};

// A hidden value runs from the '=' to the next '&' or the end of the line, and an empty one stays
// empty. Control bytes become visible escapes, so a line break in a message cannot split one log
// entry in two.
TEST_P(LogMask, HidesNamesAndIdentifiersAndEscapesControlBytes) {
  EXPECT_EQ(Log::masked(GetParam().line), GetParam().masked);
}

// Keys match as a whole: "name=Ann" is hidden while "username=Ann" stays, and "hash2" is hidden as
// well as "hash".
INSTANTIATE_TEST_SUITE_P(
    Lines, LogMask,
    ::testing::Values(
        MaskCase{"lookup", "http://h/vantor/highscore/index.php?findPlayer=Ann%20Lee",
                 "http://h/vantor/highscore/index.php?findPlayer=[hidden]"},
        MaskCase{"download", "?highscore=true&hash=0123456789abcdef0123456789abcdef&world=300",
                 "?highscore=true&hash=[hidden]&world=300"},
        MaskCase{"emptyIdentifier", "?highscore=true&hash=&world=300",
                 "?highscore=true&hash=&world=300"},
        MaskCase{"form", "name=Ann&world=300&hash=ab&hash2=cd&score=12&try=7",
                 "name=[hidden]&world=300&hash=[hidden]&hash2=[hidden]&score=12&try=7"},
        MaskCase{"longerKey", "username=Ann", "username=Ann"},
        MaskCase{"controlBytes", "a\r\nb\x01", "a\\r\\nb\\x01"},
        MaskCase{"plain", " Alkaa 0", " Alkaa 0"}),
    tests::CaseNames());

}  // namespace
}  // namespace velmora::engine
