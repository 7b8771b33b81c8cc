/*
 * Runs the settings store on real SQLite files, mostly by writing through one store and reading
 * back through a later one or a plain SQLite connection. The fixture gives each test its own
 * folder and gathers the store's log lines in lines_. The later tests kill a writing process or
 * damage the file, then check what the next open finds.
 */
#include "engine/services/settings_store.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace velmora::engine {
namespace {

namespace fs = std::filesystem;

class SettingsStoreTest : public ::testing::Test {
 protected:
  // Process id and test name keep parallel runs apart; clearing first drops what a run with the
  // same id left behind.
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("velmora-settings-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string file() const { return (dir_ / "settings.db").string(); }
  SettingsStore open() {
    // The callback holds this, so a store must not outlive the fixture whose lines_ it fills.
    return SettingsStore(file(), [this](std::string_view l) { lines_.emplace_back(l); });
  }

  fs::path dir_;
  std::vector<std::string> lines_;
};

TEST_F(SettingsStoreTest, ValuesSurviveReopenWithTheirTypes) {
  {
    // The inner scope closes this store first, so the reads below come from the file.
    auto store = open();
    store.setInt("coins", 250);
    store.setFloat("World.gravity", -3.2f);
    store.setString("World.name", "To the moon and back");
    store.setInt("coins", 251);  // overwrite keeps one row
  }
  auto store = open();
  EXPECT_EQ(store.getInt("coins"), 251);
  EXPECT_FLOAT_EQ(store.getFloat("World.gravity"), -3.2f);
  EXPECT_EQ(store.getString("World.name"), "To the moon and back");
  EXPECT_TRUE(lines_.empty());
}

TEST_F(SettingsStoreTest, TheCommitListenerHearsOfEveryWriteOnceItIsInTheFile) {
  auto store = open();
  std::vector<std::int32_t> seenInFile;
  store.setCommitListener([&] {
    // What the listener copies to lasting storage is already in the file.
    sqlite3* db = nullptr;
    // A separate connection sees only committed rows, so the count shows that the commit came
    // before the call.
    ASSERT_EQ(sqlite3_open_v2(file().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* q = nullptr;
    sqlite3_prepare_v2(db, "SELECT count(*) FROM settings", -1, &q, nullptr);
    ASSERT_EQ(sqlite3_step(q), SQLITE_ROW);
    seenInFile.push_back(sqlite3_column_int(q, 0));
    sqlite3_finalize(q);
    sqlite3_close(db);
  });
  store.setInt("coins", 1);
  store.setFloat("World.gravity", -3.2f);
  store.setString("name", "Bob");
  store.setInt("coins", 2);
  // Three new keys give 1, 2, 3; the second write of coins replaces its row, so the count stays 3.
  EXPECT_EQ(seenInFile, (std::vector<std::int32_t>{1, 2, 3, 3}));
}

TEST_F(SettingsStoreTest, FloatsAreStoredAsTheirShortestDecimal) {
  open().setFloat("World.gravity", -9.8f);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file().c_str(), &db), SQLITE_OK);
  sqlite3_stmt* q = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT value FROM settings WHERE key = 'World.gravity'", -1, &q,
                               nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_step(q), SQLITE_ROW);
  // Widening -9.8f to double gives about -9.80000019, so this exact comparison fails unless the
  // shortest decimal was stored.
  EXPECT_EQ(sqlite3_column_double(q, 0), -9.8);
  sqlite3_finalize(q);
  sqlite3_close(db);
  EXPECT_EQ(open().getFloat("World.gravity"), -9.8f);
}

TEST_F(SettingsStoreTest, CrossTypeReadsFollowTheStoreRule) {
  auto store = open();
  store.setFloat("f3", 3.0f);
  store.setFloat("f3.9", 3.9f);
  store.setFloat("fneg", -2.7f);
  store.setFloat("fhuge", 1e20f);
  store.setInt("i7", 7);
  store.setString("s", "12");
  struct Case {
    const char* key;
    std::int32_t asInt;
    float asFloat;
    const char* asString;
  };
  // Floats read as integers drop their fraction toward zero (-2.7 gives -2) and stop at the
  // largest 32-bit value. Strings and numbers do not convert into each other: "12" reads as 0, and
  // 3.0 reads as an empty string.
  const Case cases[] = {
      {"f3", 3, 3.0f, ""},      {"f3.9", 3, 3.9f, ""},
      {"fneg", -2, -2.7f, ""},  {"fhuge", 2147483647, 1e20f, ""},
      {"i7", 7, 7.0f, ""},      {"s", 0, 0.0f, "12"},
      {"missing", 0, 0.0f, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(store.getInt(c.key), c.asInt);
    EXPECT_FLOAT_EQ(store.getFloat(c.key), c.asFloat);
    EXPECT_EQ(store.getString(c.key), c.asString);
  }
}

TEST_F(SettingsStoreTest, AKilledWriterLosesNothingThatReturned) {
  // The child writes and reports each completed write through a pipe, then is killed mid-stream.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(fds[0]);
    // Opened after the fork, because a SQLite connection must not be carried into a child process.
    SettingsStore store(file(), nullptr);
    for (std::int32_t i = 1;; ++i) {
      store.setInt("counter", i);
      store.setString("last", std::to_string(i));
      // The number goes out only after both setters returned, so a received i vouches for both
      // keys. Leaving by _exit keeps the child from running on into the parent's tests.
      if (::write(fds[1], &i, sizeof i) != sizeof i) ::_exit(1);
    }
  }
  ::close(fds[1]);
  std::int32_t acknowledged = 0, value = 0;
  while (acknowledged < 300 && ::read(fds[0], &value, sizeof value) == sizeof value)
    acknowledged = value;
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  // Drain what the child reported before it died.
  while (::read(fds[0], &value, sizeof value) == sizeof value) acknowledged = value;
  ::close(fds[0]);

  auto store = open();
  // The store may be ahead of the reports: killed after storing 301 but before reporting it, the
  // child leaves 301 in the file and 300 acknowledged.
  EXPECT_GE(store.getInt("counter"), acknowledged);
  EXPECT_GE(std::stoi(store.getString("last")), acknowledged);
}

TEST_F(SettingsStoreTest, AnUnreadableStoreIsMovedAsideAndAFreshOneStarts) {
  {
    std::ofstream garbage(file(), std::ios::binary);
    garbage << "this is not a database, just some bytes that happen to be here";
  }
  auto store = open();
  ASSERT_FALSE(store.movedAsidePath().empty());
  EXPECT_TRUE(fs::exists(store.movedAsidePath()));  // kept, never deleted
  ASSERT_EQ(lines_.size(), 1u);
  EXPECT_NE(lines_[0].find("moved aside"), std::string::npos);
  store.setInt("coins", 5);
  EXPECT_EQ(open().getInt("coins"), 5);
}

TEST_F(SettingsStoreTest, ADamagedPageIsDetectedAtOpen) {
  {
    auto store = open();
    // 400 values of 200 bytes make at least 80,000 bytes, so the noise written at 8192 to 16383
    // lands inside the data.
    for (int i = 0; i < 400; ++i) store.setString("key" + std::to_string(i), std::string(200, 'x'));
  }
  // Overwrite the middle of the file (past the header) with noise.
  {
    std::fstream f(file(), std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(8192);
    std::string noise(8192, '\xA5');
    f.write(noise.data(), static_cast<std::streamsize>(noise.size()));
  }
  // A leftover write-ahead log could supply intact copies of the overwritten pages and hide the
  // damage.
  fs::remove(file() + "-wal");
  fs::remove(file() + "-shm");
  auto store = open();
  EXPECT_FALSE(store.movedAsidePath().empty());
  EXPECT_EQ(store.getString("key1"), "");
}

}  // namespace
}  // namespace velmora::engine
