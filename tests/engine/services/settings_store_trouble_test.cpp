// The store when the disk will not take its writes: full, read-only, locked by another process,
// or held so that it cannot even be read. Progress is never thrown away, never written over, and
// what waited is stored, in order, once the store accepts it again.
//
// Full and read-only disks are made with a small tmpfs mount, which needs root (CI runs as root);
// without it those cases are skipped and say so.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/services/settings_store.hpp"

namespace velmora::engine {
namespace {

namespace fs = std::filesystem;

std::string readBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The files of a folder whose names contain the fragment.
std::vector<std::string> filesNamed(const fs::path& dir, std::string_view fragment) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec))
    if (entry.path().filename().string().find(fragment) != std::string::npos)
      out.push_back(entry.path().filename().string());
  return out;
}

// A small tmpfs mounted on a folder for the test's life: it can be filled and made read-only.
class SmallDisk {
 public:
  // Mounts size bytes at dir; mounted() says whether that worked (root only).
  SmallDisk(const fs::path& dir, std::size_t size) : dir_(dir), options_("size=" + std::to_string(size)) {
    fs::create_directories(dir_);
    mounted_ = ::geteuid() == 0 && ::mount("tmpfs", dir_.c_str(), "tmpfs", 0, options_.c_str()) == 0;
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  // Fills the disk until fewer than `leave` bytes are free (a filler file, removed by free()).
  void fill(std::size_t leave) {
    const fs::path filler = dir_ / "filler";
    int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    ASSERT_GE(fd, 0);
    std::vector<char> block(4096, 'f');
    for (;;) {
      struct statvfs s {};
      ASSERT_EQ(::statvfs(dir_.c_str(), &s), 0);
      const std::size_t avail = static_cast<std::size_t>(s.f_bavail) * s.f_frsize;
      if (avail < leave || avail == 0) break;
      if (::write(fd, block.data(), block.size()) <= 0) break;
    }
    ::close(fd);
  }
  // Removes the filler.
  void free() { fs::remove(dir_ / "filler"); }
  // Makes the disk read-only (true) or writable again (false).
  void setReadOnly(bool readOnly) {
    ASSERT_EQ(::mount(nullptr, dir_.c_str(), nullptr,
                      MS_REMOUNT | (readOnly ? MS_RDONLY : 0UL), options_.c_str()),
              0)
        << std::strerror(errno);
  }

 private:
  fs::path dir_;
  std::string options_;
  bool mounted_ = false;
};

// A second connection to the store file, as another process would hold it.
class OtherConnection {
 public:
  explicit OtherConnection(const std::string& file) {
    EXPECT_EQ(sqlite3_open(file.c_str(), &db_), SQLITE_OK);
    sqlite3_busy_timeout(db_, 2000);
  }
  ~OtherConnection() { sqlite3_close_v2(db_); }
  // Takes the write lock (readers may still read) until release(). A writer that never pauses can
  // keep it from the lock past the busy timeout on a loaded machine; then it tries again, for at
  // most ten seconds. False when it never got it.
  bool tryLockWrites() {
    for (int attempt = 0; attempt < 5; ++attempt)
      if (sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK) return true;
    return false;
  }
  void lockWrites() { EXPECT_TRUE(tryLockWrites()) << "BEGIN IMMEDIATE: " << sqlite3_errmsg(db_); }
  // Holds the file so that nobody else can read it either, until the connection closes.
  void holdExclusively() {
    exec("PRAGMA locking_mode=EXCLUSIVE");
    exec("BEGIN EXCLUSIVE");
    exec("UPDATE settings SET value = value WHERE key = 'coins'");
    exec("COMMIT");
  }
  void release() { exec("COMMIT"); }
  void exec(const char* sql) {
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db_, sql, nullptr, nullptr, &error), SQLITE_OK)
        << sql << ": " << (error ? error : "");
    sqlite3_free(error);
  }

 private:
  sqlite3* db_ = nullptr;
};

class SettingsStoreTroubleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("velmora-store-trouble-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    disk_.reset();
    fs::remove_all(dir_);
  }
  fs::path data() const { return dir_ / "data"; }
  std::string file() const { return (data() / "settings.db").string(); }
  std::unique_ptr<SettingsStore> open() {
    return std::make_unique<SettingsStore>(file(),
                                           [this](std::string_view l) { lines_.emplace_back(l); });
  }
  // A store with some progress in it, closed (as the last launch left it).
  void writeProgress() {
    fs::create_directories(data());
    auto store = open();
    ASSERT_TRUE(store->setInt("coins", 500));
    ASSERT_TRUE(store->setInt("VelmoraHighscore", 42));
    ASSERT_TRUE(store->setString("World.name", "Candyland"));
    store.reset();
    lines_.clear();
    ASSERT_FALSE(fs::exists(file() + "-wal"));
  }
  // Mounts a small disk on the data folder (skipping the test when that needs root).
  bool mountSmallDisk(std::size_t size = 512 * 1024) {
    disk_ = std::make_unique<SmallDisk>(data(), size);
    return disk_->mounted();
  }
  bool logged(std::string_view text) const {
    for (const auto& l : lines_)
      if (l.find(text) != std::string::npos) return true;
    return false;
  }

  fs::path dir_;
  std::vector<std::string> lines_;
  std::unique_ptr<SmallDisk> disk_;
};

// How a healthy store is kept from taking writes at start-up.
enum class Trouble { WriteLock, FullDisk, ReadOnlyDisk, HeldExclusively };

struct TroubleCase {
  const char* name;
  Trouble trouble;
  bool progressRead;  // whether the game plays with what was stored (else with the defaults)
  bool notice;        // whether the player is told at once
};

class TroubleAtStartTest : public SettingsStoreTroubleTest,
                           public ::testing::WithParamInterface<TroubleCase> {};

TEST_P(TroubleAtStartTest, KeepsTheFileAndItsProgressAndStoresWhatWaitedOnceItCan) {
  const TroubleCase& c = GetParam();
  const bool needsDisk = c.trouble == Trouble::FullDisk || c.trouble == Trouble::ReadOnlyDisk;
  if (needsDisk && !mountSmallDisk()) GTEST_SKIP() << "mounting a small tmpfs needs root";
  writeProgress();
  const std::string before = readBytes(file());

  std::optional<OtherConnection> other;
  if (c.trouble == Trouble::WriteLock) other.emplace(file()), other->lockWrites();
  if (c.trouble == Trouble::HeldExclusively) other.emplace(file()), other->holdExclusively();
  if (c.trouble == Trouble::FullDisk) disk_->fill(16 * 1024);
  if (c.trouble == Trouble::ReadOnlyDisk) disk_->setReadOnly(true);

  auto store = open();
  EXPECT_TRUE(store->movedAsidePath().empty());
  EXPECT_TRUE(filesNamed(data(), "unreadable").empty());
  EXPECT_EQ(store->getInt("coins"), c.progressRead ? 500 : 0);
  EXPECT_EQ(store->getString("World.name"), c.progressRead ? "Candyland" : "");
  EXPECT_EQ(store->takeNotice(), c.notice ? std::string(SettingsStore::kCannotSaveNotice) : "");
  EXPECT_EQ(store->takeNotice(), "");  // once

  // Play goes on: the writes wait in memory, the last value of a key wins, nothing is stored yet.
  EXPECT_FALSE(store->setInt("coins", store->getInt("coins") + 1));
  EXPECT_FALSE(store->setInt("coins", store->getInt("coins") + 1));
  EXPECT_FALSE(store->setInt("Player200Available", 1));
  EXPECT_EQ(store->pendingWrites(), 2u);
  EXPECT_FALSE(store->saving());
  EXPECT_EQ(store->getInt("coins"), c.progressRead ? 502 : 2);

  other.reset();
  if (c.trouble == Trouble::FullDisk) disk_->free();
  if (c.trouble == Trouble::ReadOnlyDisk) disk_->setReadOnly(false);
  EXPECT_EQ(store->retryNow(), c.progressRead);
  EXPECT_EQ(store->saving(), c.progressRead);
  store.reset();
  EXPECT_TRUE(filesNamed(data(), "unreadable").empty());

  auto again = open();
  if (c.progressRead) {
    EXPECT_EQ(again->getInt("coins"), 502);
    EXPECT_EQ(again->getInt("Player200Available"), 1);
  } else {
    // A store this session never read is never written over with its defaults.
    EXPECT_EQ(again->getInt("coins"), 500);
    EXPECT_FALSE(again->contains("Player200Available"));
    EXPECT_TRUE(logged("cannot be read now")) << (lines_.empty() ? "" : lines_[0]);
  }
  EXPECT_EQ(again->getInt("VelmoraHighscore"), 42);
  if (!c.progressRead) EXPECT_EQ(readBytes(file()).substr(0, 100), before.substr(0, 100));
}

INSTANTIATE_TEST_SUITE_P(
    Causes, TroubleAtStartTest,
    ::testing::Values(TroubleCase{"WriteLock", Trouble::WriteLock, true, false},
                      TroubleCase{"FullDisk", Trouble::FullDisk, true, true},
                      TroubleCase{"ReadOnlyDisk", Trouble::ReadOnlyDisk, true, true},
                      TroubleCase{"HeldExclusively", Trouble::HeldExclusively, false, true}),
    [](const ::testing::TestParamInfo<TroubleCase>& info) { return info.param.name; });

TEST_F(SettingsStoreTroubleTest, ADiskFilledDuringPlayLosesNothingAndTheWritesFollowInOrder) {
  if (!mountSmallDisk(256 * 1024)) GTEST_SKIP() << "mounting a small tmpfs needs root";
  writeProgress();
  auto store = open();
  ASSERT_TRUE(store->saving());
  disk_->fill(0);
  // Enough to need new pages: some writes cannot be stored now.
  int waited = 0;
  for (int i = 0; i < 200; ++i) {
    if (!store->setString("note" + std::to_string(i), std::string(700, 'a' + i % 26))) ++waited;
    store->setInt("coins", 500 + i);
  }
  EXPECT_GT(waited, 0);
  EXPECT_FALSE(store->saving());
  EXPECT_EQ(store->takeNotice(), SettingsStore::kCannotSaveNotice);
  EXPECT_TRUE(logged("cannot save progress now"));
  store->retryNow();  // still full: nothing changes, nothing is lost
  EXPECT_GT(store->pendingWrites(), 0u);

  disk_->free();
  EXPECT_TRUE(store->retryNow());
  EXPECT_TRUE(store->saving());
  EXPECT_TRUE(logged("progress is saved again"));
  store.reset();

  auto again = open();
  EXPECT_TRUE(again->movedAsidePath().empty());
  EXPECT_EQ(again->getInt("coins"), 699);
  for (int i = 0; i < 200; ++i) {
    ASSERT_EQ(again->getString("note" + std::to_string(i)), std::string(700, 'a' + i % 26)) << i;
  }
}

TEST_F(SettingsStoreTroubleTest, AFreshStoreOnAFullDiskIsMadeOnceThereIsRoom) {
  if (!mountSmallDisk(256 * 1024)) GTEST_SKIP() << "mounting a small tmpfs needs root";
  disk_->fill(8 * 1024);
  auto store = open();
  EXPECT_FALSE(store->setInt("coins", 3));
  EXPECT_EQ(store->takeNotice(), SettingsStore::kCannotSaveNotice);
  disk_->free();
  EXPECT_TRUE(store->retryNow());
  store.reset();
  EXPECT_EQ(open()->getInt("coins"), 3);
}

TEST_F(SettingsStoreTroubleTest, AGroupIsOneTransactionAndJoinsWritesThatWait) {
  fs::create_directories(data());
  auto store = open();
  std::vector<std::string> steps;
  store->setWriteBoundaryHook([&](std::string_view s) { steps.emplace_back(s); });
  store->beginGroup();
  EXPECT_FALSE(store->setInt("coins", 5));
  store->beginGroup();  // nested: the outer group decides
  EXPECT_FALSE(store->setInt("Player200Available", 1));
  EXPECT_FALSE(store->endGroup());
  EXPECT_TRUE(steps.empty());
  EXPECT_TRUE(store->endGroup());
  EXPECT_EQ(steps, (std::vector<std::string>{"begin", "wrote coins", "wrote Player200Available",
                                             "commit", "committed"}));

  // Locked out: a group waits with what waits before it and commits with it, in order.
  OtherConnection other(file());
  other.lockWrites();
  EXPECT_FALSE(store->setInt("coins", 4));
  store->beginGroup();
  store->setInt("coins", 3);
  store->setInt("tryCount", 9);
  EXPECT_FALSE(store->endGroup());
  other.release();
  steps.clear();
  EXPECT_TRUE(store->retryNow());
  EXPECT_EQ(steps, (std::vector<std::string>{"begin", "wrote coins", "wrote tryCount", "commit",
                                             "committed"}));
  store.reset();
  auto again = open();
  EXPECT_EQ(again->getInt("coins"), 3);
  EXPECT_EQ(again->getInt("tryCount"), 9);
}

TEST_F(SettingsStoreTroubleTest, UnderALockEveryWriteReportedCommittedSurvivesAKill) {
  // The child writes a counter as fast as it can and reports each write: committed (+i) or
  // waiting (-i). The parent takes the write lock now and then. After a SIGKILL, the store holds
  // at least the last write reported committed.
  fs::create_directories(data());
  { open()->setInt("counter", 0); }
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(fds[0]);
    SettingsStore store(file(), nullptr);
    for (std::int32_t i = 1;; ++i) {
      const std::int32_t report = store.setInt("counter", i) ? i : -i;
      store.retryDue();
      if (::write(fds[1], &report, sizeof report) != sizeof report) ::_exit(1);
    }
  }
  ::close(fds[1]);
  OtherConnection other(file());
  std::int32_t committed = 0, waited = 0, value = 0, reports = 0;
  while (::read(fds[0], &value, sizeof value) == sizeof value) {
    if (value > 0) committed = value;
    if (value < 0) ++waited;
    ++reports;
    if (reports % 2000 == 0 && other.tryLockWrites()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      other.release();
    }
    if (reports >= 12000 && waited > 0 && committed > 0) break;
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  while (::read(fds[0], &value, sizeof value) == sizeof value)
    if (value > 0) committed = value;
  ::close(fds[0]);

  EXPECT_GT(waited, 0) << "the lock never met a write";
  auto store = open();
  EXPECT_TRUE(store->movedAsidePath().empty());
  EXPECT_GE(store->getInt("counter"), committed);
}

TEST_F(SettingsStoreTroubleTest, AFileOnlyANewerSQLiteMayWriteIsReadAndKeptAsItIs) {
  writeProgress();
  {
    // The header's write version above 2: this SQLite may read the file but not write it.
    std::fstream f(file(), std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(18);
    f.put('\x03');
  }
  const std::string before = readBytes(file());
  auto store = open();
  EXPECT_TRUE(store->movedAsidePath().empty());
  EXPECT_EQ(store->getInt("coins"), 500);
  EXPECT_FALSE(store->setInt("coins", 501));
  EXPECT_EQ(store->getInt("coins"), 501);  // the session plays on with what it earned
  store->retryNow();
  store.reset();  // the last attempt at exit must not bring the process down
  EXPECT_TRUE(logged("could not be stored before exit: coins"));
  EXPECT_EQ(readBytes(file()), before);
}

// Files that are not healthy stores, each moved aside exactly as it was.
struct CorruptCase {
  const char* name;
  void (*make)(const std::string& file);
};

class CorruptStoreTest : public SettingsStoreTroubleTest,
                         public ::testing::WithParamInterface<CorruptCase> {};

TEST_P(CorruptStoreTest, IsMovedAsideByteForByteAndAFreshStoreStarts) {
  fs::create_directories(data());
  GetParam().make(file());
  const std::string before = readBytes(file());
  auto store = open();
  ASSERT_FALSE(store->movedAsidePath().empty()) << (lines_.empty() ? "" : lines_[0]);
  EXPECT_EQ(readBytes(store->movedAsidePath()), before);
  EXPECT_TRUE(logged("moved aside"));
  EXPECT_TRUE(store->setInt("coins", 5));
  store.reset();
  EXPECT_EQ(open()->getInt("coins"), 5);
}

INSTANTIATE_TEST_SUITE_P(
    Files, CorruptStoreTest,
    ::testing::Values(
        CorruptCase{"NotADatabase",
                    [](const std::string& file) {
                      std::ofstream(file, std::ios::binary)
                          << "this is not a database, just some bytes that happen to be here";
                    }},
        CorruptCase{"DamagedPage",
                    [](const std::string& file) {
                      {
                        SettingsStore store(file, nullptr);
                        for (int i = 0; i < 400; ++i)
                          store.setString("key" + std::to_string(i), std::string(200, 'x'));
                      }
                      std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
                      f.seekp(8192);
                      std::string noise(8192, '\xA5');
                      f.write(noise.data(), static_cast<std::streamsize>(noise.size()));
                    }},
        CorruptCase{"DamagedRollbackJournalFile",
                    [](const std::string& file) {
                      // Opening this one for writing would switch its header to WAL.
                      sqlite3* db = nullptr;
                      sqlite3_open(file.c_str(), &db);
                      sqlite3_exec(db,
                                   "PRAGMA journal_mode=DELETE; CREATE TABLE settings (key TEXT "
                                   "PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value NOT NULL);",
                                   nullptr, nullptr, nullptr);
                      for (int i = 0; i < 300; ++i) {
                        const std::string sql = "INSERT INTO settings VALUES ('k" +
                                                std::to_string(i) + "', 2, '" +
                                                std::string(200, 'y') + "')";
                        sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
                      }
                      sqlite3_close(db);
                      std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
                      f.seekp(4096 * 3);
                      std::string noise(4096 * 4, '\x5A');
                      f.write(noise.data(), static_cast<std::streamsize>(noise.size()));
                    }},
        CorruptCase{"IndexThatLostRows",
                    [](const std::string& file) {
                      // Found by fuzzing: quick_check passes, a write would vanish into it.
                      fs::copy_file(fs::path(VELMORA_SOURCE_DIR) /
                                        "fuzz/corpus/store_file/regression-index-lost-rows.db",
                                    file);
                    }},
        CorruptCase{"ForeignSettingsTable",
                    [](const std::string& file) {
                      sqlite3* db = nullptr;
                      sqlite3_open(file.c_str(), &db);
                      sqlite3_exec(db,
                                   "PRAGMA journal_mode=WAL; CREATE TABLE settings (name TEXT);"
                                   "INSERT INTO settings VALUES ('x');",
                                   nullptr, nullptr, nullptr);
                      sqlite3_close(db);
                    }}),
    [](const ::testing::TestParamInfo<CorruptCase>& info) { return info.param.name; });

// Files another program wrote that are sound stores all the same: what they hold is read, and a
// write reported committed reads back after reopening.
class ForeignStoreTest : public SettingsStoreTroubleTest,
                         public ::testing::WithParamInterface<CorruptCase> {};

TEST_P(ForeignStoreTest, ReadsWhatItHoldsAndKeepsWhatIsWritten) {
  fs::create_directories(data());
  GetParam().make(file());
  auto store = open();
  EXPECT_TRUE(store->movedAsidePath().empty()) << (lines_.empty() ? "" : lines_[0]);
  EXPECT_EQ(store->getInt("coins"), 12);
  ASSERT_TRUE(store->setInt("coins", 7));
  ASSERT_TRUE(store->setString("World.name", "Candyland"));
  store.reset();
  auto again = open();
  EXPECT_TRUE(again->movedAsidePath().empty());
  EXPECT_EQ(again->getInt("coins"), 7);
  EXPECT_EQ(again->getString("World.name"), "Candyland");
}

// A rollback-journal store holding coins = 12, with extra SQL run on it.
void foreignStore(const std::string& file, const char* extra) {
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  sqlite3_exec(db,
               "CREATE TABLE settings (key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL "
               "CHECK (type IN (0, 1, 2)), value NOT NULL);"
               "INSERT INTO settings VALUES ('coins', 0, 12);",
               nullptr, nullptr, nullptr);
  ASSERT_EQ(sqlite3_exec(db, extra, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ForeignStoreTest,
    ::testing::Values(
        CorruptCase{"SchemaRowWithTheKindInOtherCase",
                    [](const std::string& file) {
                      // Found by fuzzing: SQLite reads the table from its SQL text, whatever the
                      // schema row's kind says, so the store must not ask the row.
                      foreignStore(file,
                                   "PRAGMA writable_schema = ON;"
                                   "UPDATE sqlite_master SET type = 'tAble' WHERE name = 'settings';");
                    }},
        CorruptCase{"TriggerThatUndoesWrites",
                    [](const std::string& file) {
                      foreignStore(file,
                                   "CREATE TRIGGER undo AFTER UPDATE ON settings BEGIN "
                                   "UPDATE settings SET value = 12 WHERE key = 'coins'; "
                                   "DELETE FROM settings WHERE key <> 'coins'; END;"
                                   "CREATE TRIGGER drop_new AFTER INSERT ON settings BEGIN "
                                   "DELETE FROM settings WHERE key = new.key; END;");
                    }}),
    [](const ::testing::TestParamInfo<CorruptCase>& info) { return info.param.name; });

}  // namespace
}  // namespace velmora::engine
