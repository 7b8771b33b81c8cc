#pragma once
// The stored settings: one SQLite table of typed values keyed by text, in WAL mode, with reads
// served from an in-memory mirror of the table.
//
// A write is committed before it returns whenever the store accepts it, and says so: a write
// reported committed survives a kill of the process. A write the store cannot take right now (the
// disk is full, the folder or medium is read-only, another process holds the lock) is kept in
// memory, in order, and committed when the store accepts writes again; no attempt waits longer
// than a couple of milliseconds, so no write stalls a frame. Writes between beginGroup and
// endGroup are one transaction: all of them are stored or none.
//
// Only a store that is really corrupt (it does not open as a database, PRAGMA integrity_check,
// which includes quick_check, fails, or its table is not a settings table) is moved aside, renamed with a timestamp and never
// deleted, before anything opens it for writing, so the copy is exactly what was on disk. A store
// that cannot be read for any other reason is left where it is and never written over: the game
// plays with the defaults and tries again at the next launch.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace velmora::engine {

// One stored value: an integer, a float or a string.
using StoredValue = std::variant<std::int32_t, float, std::string>;

class SettingsStore {
 public:
  // The line the player sees once when progress cannot be saved.
  static constexpr std::string_view kCannotSaveNotice = "Progress cannot be saved";

  // Opens (or creates) the store at path; logLine receives one line per recovery or write trouble.
  SettingsStore(std::string path, std::function<void(std::string_view)> logLine);
  // Makes a last attempt (waiting up to two seconds for a lock) to commit waiting writes.
  ~SettingsStore();
  SettingsStore(const SettingsStore&) = delete;
  SettingsStore& operator=(const SettingsStore&) = delete;

  // The integer under key: a float is truncated toward zero, a string or nothing reads 0.
  std::int32_t getInt(std::string_view key) const;
  // The float under key: an integer is converted, a string or nothing reads 0.
  float getFloat(std::string_view key) const;
  // The string under key: a number or nothing reads "".
  std::string getString(std::string_view key) const;
  // Stores an integer; true when it is committed, false when it waits in memory.
  bool setInt(std::string_view key, std::int32_t value);
  // Stores a float; true when committed.
  bool setFloat(std::string_view key, float value);
  // Stores a string; true when committed.
  bool setString(std::string_view key, std::string_view value);
  // Whether a key holds a value (for tools and tests; the game never asks).
  bool contains(std::string_view key) const;

  // Starts a group of writes that are committed together (groups nest; the outermost counts).
  void beginGroup();
  // Ends a group; at the outermost end its writes are committed. True when they are.
  bool endGroup();

  // Retries waiting writes when their retry is due; called once a frame, never waits long.
  void retryDue();
  // Retries waiting writes now; true when nothing waits any more.
  bool retryNow();
  // How many keys have writes waiting to be committed.
  std::size_t pendingWrites() const { return pending_.size(); }
  // Whether progress is being saved: false while writes wait or the store could not be read.
  bool saving() const { return saving_ && pending_.empty(); }
  // The notice for the player, once per session, after progress first could not be saved ("").
  std::string takeNotice();

  // The file of the store.
  const std::string& path() const { return path_; }
  // Where the last corrupt store was moved to ("" when none was).
  const std::string& movedAsidePath() const { return movedAside_; }

  // Test hook: called at every boundary of a commit ("begin", "wrote <key>", "commit",
  // "committed"), so a test can kill the process between any two steps of a write.
  void setWriteBoundaryHook(std::function<void(std::string_view)> hook) {
    boundaryHook_ = std::move(hook);
  }

 private:
  enum class Probe { Absent, Healthy, Corrupt, Unreadable };
  Probe probe(std::string& why);
  Probe readMirror(sqlite3* db, std::string& why, int& code);
  bool connect();
  void close();
  bool moveAside(std::string_view why);
  bool write(std::string_view key, StoredValue value);
  bool commitPending();
  void failed(int code, std::string_view what);
  void boundary(std::string_view step);
  void checkpointLoop();
  void stopCheckpoints();

  std::string path_;
  std::function<void(std::string_view)> log_;
  std::function<void(std::string_view)> boundaryHook_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* upsert_ = nullptr;
  std::map<std::string, StoredValue, std::less<>> mirror_;
  // Writes not committed yet, oldest first; a key written again keeps one entry (the newest
  // value), which commits the same state because every commit takes the whole list at once.
  std::vector<std::pair<std::string, StoredValue>> pending_;
  int groupDepth_ = 0;
  // The file may be written: it was read, was absent, or was moved aside. A store that could not
  // be read is never written over with what a session without its progress did.
  bool writable_ = true;
  bool saving_ = true;
  bool noticeDue_ = false;
  bool noticeGiven_ = false;
  std::chrono::steady_clock::time_point nextRetry_{};
  std::chrono::steady_clock::time_point troubleSince_{};
  std::string movedAside_;

  // Checkpoints (copying the WAL into the file, with an fsync) run on a thread of their own with
  // its own connection, so no frame waits for the disk: on a busy machine one took 0.8 s.
  std::thread checkpointer_;
  std::mutex checkpointMutex_;
  std::condition_variable checkpointWake_;
  bool stopCheckpointer_ = false;
  int commitsSinceCheckpoint_ = 0;
};

}  // namespace velmora::engine
