#include "engine/services/settings_store.hpp"

#include <sqlite3.h>

#include <charconv>
#include <cstdio>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <limits>

#include "engine/support/shortest_number.hpp"

namespace velmora::engine {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

enum ValueType : int { kInt = 0, kFloat = 1, kString = 2 };

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS settings ("
    " key TEXT PRIMARY KEY NOT NULL,"
    " type INTEGER NOT NULL CHECK (type IN (0, 1, 2)),"
    " value NOT NULL)";

// On the frame path a lock is waited for this long at most; the write then waits in memory.
constexpr int kFrameBusyTimeoutMs = 2;
// At exit a lock is waited for this long, once.
constexpr int kExitBusyTimeoutMs = 2000;
// When to try again after another process held the lock, and after any other failure.
constexpr auto kRetryAfterBusy = std::chrono::milliseconds(100);
constexpr auto kRetryAfterFailure = std::chrono::milliseconds(1000);
// How often the checkpointer copies the WAL into the file: after this many commits, or this long.
constexpr int kCommitsPerCheckpoint = 200;
constexpr auto kCheckpointEvery = std::chrono::seconds(2);
// A lock held this long means progress is not being saved: the player is told.
constexpr auto kLongLock = std::chrono::seconds(2);

std::string timestamp() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &local);
  return buf;
}

// The double whose shortest decimal text is the float's, so the file reads -9.8 rather than
// -9.80000019073486 to anyone who opens it, and converting back gives the same float.
double asStoredDouble(float value) {
  char buf[64];
  char* end = writeShortest(buf, buf + sizeof buf, value);
  if (!end) return value;
  double out = value;
  readDouble(buf, end, out);
  return out;
}

// Whether an SQLite result says the file itself is damaged or not a database at all (as opposed
// to a lock, a full disk, missing permissions or a read-only medium, which leave it as it is).
bool meansCorrupt(int code) {
  const int primary = code & 0xff;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

bool meansBusy(int code) {
  const int primary = code & 0xff;
  return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

// The text of an SQLite result code for a log line.
std::string codeText(int code) { return sqlite3_errstr(code); }

bool nonEmptyFile(const std::string& file) {
  std::error_code ec;
  return fs::is_regular_file(file, ec) && fs::file_size(file, ec) > 0 && !ec;
}

// The store opens files it did not necessarily write (an old version's, a copied one, a damaged
// one): nothing in a file may change what the store's own SQL does. Triggers and views are
// never part of a settings store, so a file's triggers do not fire and its views do not read;
// functions named in its schema run only when harmless; its schema cannot be written.
int openDistrustingTheSchema(const std::string& name, int flags, sqlite3** db) {
  const int rc = sqlite3_open_v2(name.c_str(), db, flags, nullptr);
  if (rc == SQLITE_OK) {
    sqlite3_db_config(*db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(*db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(*db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    sqlite3_db_config(*db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
  }
  return rc;
}

}  // namespace

SettingsStore::SettingsStore(std::string path, std::function<void(std::string_view)> logLine)
    : path_(std::move(path)), log_(std::move(logLine)) {
  if (!log_) log_ = [](std::string_view) {};
  if (path_ == ":memory:") {
    connect();
    return;
  }
  std::error_code ec;
  auto parent = fs::path(path_).parent_path();
  if (!parent.empty()) fs::create_directories(parent, ec);

  std::string why;
  switch (probe(why)) {
    case Probe::Absent:
    case Probe::Healthy:
      break;
    case Probe::Corrupt:
      mirror_.clear();
      if (!moveAside(why)) {
        // It stays where it is, and nothing is written over it.
        writable_ = false;
        saving_ = false;
        noticeDue_ = true;
        return;
      }
      break;
    case Probe::Unreadable:
      mirror_.clear();
      writable_ = false;
      saving_ = false;
      noticeDue_ = true;
      log_("settings: " + path_ + " cannot be read now (" + why +
           "); it is left as it is, the game plays with the defaults and progress of this session "
           "cannot be saved");
      return;
  }
  connect();
}

SettingsStore::~SettingsStore() {
  if (!pending_.empty() && writable_) {
    if (!db_) connect();
    if (db_) sqlite3_busy_timeout(db_, kExitBusyTimeoutMs);
    commitPending();
  }
  // After the last attempt: a connection made for it starts the checkpointer, which must be
  // joined before the store goes.
  stopCheckpoints();
  if (!pending_.empty()) {
    std::string keys;
    for (const auto& [key, value] : pending_) keys += (keys.empty() ? "" : ", ") + key;
    log_("settings: " + std::to_string(pending_.size()) +
         " writes could not be stored before exit: " + keys);
  }
  close();
}

SettingsStore::Probe SettingsStore::probe(std::string& why) {
  std::error_code ec;
  const bool exists = fs::exists(path_, ec);
  if (ec) {
    why = ec.message();
    return Probe::Unreadable;
  }
  if (!exists) return Probe::Absent;

  // Read-only first: nothing touches the file before it is known to be healthy, so a corrupt one
  // is moved aside exactly as it was found.
  sqlite3* db = nullptr;
  int rc = openDistrustingTheSchema(path_, SQLITE_OPEN_READONLY, &db);
  Probe result = Probe::Unreadable;
  if (rc == SQLITE_OK) {
    sqlite3_busy_timeout(db, kFrameBusyTimeoutMs);
    result = readMirror(db, why, rc);
  } else {
    why = codeText(rc);
    if (meansCorrupt(rc)) result = Probe::Corrupt;
  }
  sqlite3_close_v2(db);
  // Another process holding the store is no reason to read it behind its back.
  if (result != Probe::Unreadable || meansBusy(rc)) return result;

  // A WAL store cannot be read normally where its shared-memory file cannot be made (a full
  // disk, a read-only folder or medium). With no journal beside it, the file alone holds every
  // committed write: read it as an immutable file. What that read finds wrong is not trusted
  // enough to move the file aside; the next launch checks it again.
  if (nonEmptyFile(path_ + "-wal") || nonEmptyFile(path_ + "-journal")) return result;
  std::string uri = "file:";
  for (char c : path_) {
    if (c == '?' || c == '#' || c == '%') {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>(c));
      uri += hex;
    } else {
      uri += c;
    }
  }
  uri += "?immutable=1";
  db = nullptr;
  std::string immutableWhy;
  int immutableCode = SQLITE_OK;
  if (openDistrustingTheSchema(uri, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, &db) == SQLITE_OK &&
      readMirror(db, immutableWhy, immutableCode) == Probe::Healthy) {
    result = Probe::Healthy;
  } else {
    mirror_.clear();
  }
  sqlite3_close_v2(db);
  return result;
}

SettingsStore::Probe SettingsStore::readMirror(sqlite3* db, std::string& why, int& code) {
  mirror_.clear();
  code = SQLITE_OK;
  // integrity_check reads every page as quick_check does and also compares the table with its
  // key index: a file whose index lost rows would take a write and never show it again. The
  // store is a few dozen rows, so the full check costs nothing worth saving.
  sqlite3_stmt* check = nullptr;
  int rc = sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_step(check);
  if (rc == SQLITE_ROW) {
    auto* text = reinterpret_cast<const char*>(sqlite3_column_text(check, 0));
    if (!text || std::string_view(text) != "ok") {
      why = std::string("integrity_check: ") + (text ? text : "no answer");
      sqlite3_finalize(check);
      return Probe::Corrupt;
    }
  }
  sqlite3_finalize(check);
  if (rc != SQLITE_ROW) {
    why = sqlite3_errmsg(db);
    code = rc;
    return meansCorrupt(rc) ? Probe::Corrupt : Probe::Unreadable;
  }

  // Whether SQLite itself knows a table "settings": it builds its schema from each schema row's
  // SQL text, so the row's own kind and name columns may say anything in a foreign file.
  bool hasTable = false;
  sqlite3_stmt* table = nullptr;
  rc = sqlite3_prepare_v2(db, "PRAGMA main.table_info(settings)", -1, &table, nullptr);
  if (rc == SQLITE_OK) {
    rc = sqlite3_step(table);
    hasTable = rc == SQLITE_ROW;
    if (rc == SQLITE_ROW || rc == SQLITE_DONE) rc = SQLITE_OK;
  }
  sqlite3_finalize(table);
  if (rc != SQLITE_OK) {
    why = sqlite3_errmsg(db);
    code = rc;
    return meansCorrupt(rc) ? Probe::Corrupt : Probe::Unreadable;
  }
  if (!hasTable) return Probe::Healthy;  // an empty database: the table is made on first use

  sqlite3_stmt* all = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT key, type, value FROM settings", -1, &all, nullptr) !=
      SQLITE_OK) {
    why = std::string("not a settings table (") + sqlite3_errmsg(db) + ")";
    sqlite3_finalize(all);
    return Probe::Corrupt;
  }
  while ((rc = sqlite3_step(all)) == SQLITE_ROW) {
    auto* key = reinterpret_cast<const char*>(sqlite3_column_text(all, 0));
    if (!key) continue;
    switch (sqlite3_column_int(all, 1)) {
      case kInt: {
        sqlite3_int64 v = sqlite3_column_int64(all, 2);
        if (v < std::numeric_limits<std::int32_t>::min() ||
            v > std::numeric_limits<std::int32_t>::max()) {
          v = 0;  // only a foreign writer could have stored this; read it as missing
        }
        mirror_[key] = static_cast<std::int32_t>(v);
        break;
      }
      case kFloat:
        mirror_[key] = static_cast<float>(sqlite3_column_double(all, 2));
        break;
      default: {
        auto* text = reinterpret_cast<const char*>(sqlite3_column_text(all, 2));
        mirror_[key] = std::string(text ? text : "");
      }
    }
  }
  sqlite3_finalize(all);
  if (rc != SQLITE_DONE) {
    why = sqlite3_errmsg(db);
    code = rc;
    mirror_.clear();
    return meansCorrupt(rc) ? Probe::Corrupt : Probe::Unreadable;
  }
  return Probe::Healthy;
}

bool SettingsStore::connect() {
  close();
  int rc = openDistrustingTheSchema(path_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, &db_);
  std::string step = "open";
  if (rc == SQLITE_OK) {
    sqlite3_busy_timeout(db_, kFrameBusyTimeoutMs);
    // WAL keeps every committed write through a crash of the process; NORMAL syncs at
    // checkpoints, which only a power loss could undo, and keeps a write well under a frame.
    step = "set up";
    // The frame path never checkpoints: the checkpointer thread does.
    rc = sqlite3_exec(db_,
                      "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; "
                      "PRAGMA wal_autocheckpoint=0;",
                      nullptr, nullptr, nullptr);
  }
  if (rc == SQLITE_OK) {
    step = "create the table";
    rc = sqlite3_exec(db_, kSchema, nullptr, nullptr, nullptr);
  }
  if (rc == SQLITE_OK) {
    step = "prepare writes";
    rc = sqlite3_prepare_v2(
        db_,
        "INSERT INTO settings(key, type, value) VALUES(?1, ?2, ?3) "
        "ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value",
        -1, &upsert_, nullptr);
  }
  if (rc == SQLITE_OK) {
#if defined(__EMSCRIPTEN__)
    // The browser build has no threads: SQLite copies the log into the file within the commit
    // that fills it.
    sqlite3_wal_autocheckpoint(db_, 1000);
#else
    if (path_ != ":memory:" && !checkpointer_.joinable())
      checkpointer_ = std::thread([this] { checkpointLoop(); });
#endif
    return true;
  }
  const auto now = Clock::now();
  if (saving_) {
    log_("settings: " + path_ + " cannot be written now (" + step + ": " +
         (db_ ? std::string(sqlite3_errmsg(db_)) : codeText(rc)) +
         "); the game plays on with the progress read and stores it when it can");
    saving_ = false;
    troubleSince_ = now;
  }
  const bool busy = meansBusy(rc);
  if (!busy || now - troubleSince_ >= kLongLock) noticeDue_ = true;
  nextRetry_ = now + (busy ? kRetryAfterBusy : kRetryAfterFailure);
  close();
  return false;
}

void SettingsStore::close() {
  if (upsert_) sqlite3_finalize(upsert_);
  upsert_ = nullptr;
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
}

bool SettingsStore::moveAside(std::string_view why) {
  close();
  std::string target = path_ + ".unreadable-" + timestamp();
  std::error_code ec;
  for (int n = 1; fs::exists(target, ec); ++n) {
    target = path_ + ".unreadable-" + timestamp() + "-" + std::to_string(n);
  }
  fs::rename(path_, target, ec);
  if (ec) {
    log_("settings: " + path_ + " is corrupt (" + std::string(why) +
         ") and could not be moved aside (" + ec.message() +
         "); it is left as it is and progress of this session cannot be saved");
    return false;
  }
  // The journal files belong to the moved store; keep them beside it.
  for (const char* suffix : {"-wal", "-shm", "-journal"}) {
    std::error_code ignored;
    if (fs::exists(path_ + suffix, ignored)) fs::rename(path_ + suffix, target + suffix, ignored);
  }
  movedAside_ = target;
  log_("settings: " + path_ + " is corrupt (" + std::string(why) + "); moved aside to " + target +
       " and started a fresh store");
  return true;
}

std::int32_t SettingsStore::getInt(std::string_view key) const {
  auto it = mirror_.find(key);
  if (it == mirror_.end()) return 0;
  if (auto* i = std::get_if<std::int32_t>(&it->second)) return *i;
  if (auto* f = std::get_if<float>(&it->second)) {
    double t = std::trunc(static_cast<double>(*f));
    if (!std::isfinite(t)) return 0;
    if (t < std::numeric_limits<std::int32_t>::min())
      return std::numeric_limits<std::int32_t>::min();
    if (t > std::numeric_limits<std::int32_t>::max())
      return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(t);
  }
  return 0;
}

float SettingsStore::getFloat(std::string_view key) const {
  auto it = mirror_.find(key);
  if (it == mirror_.end()) return 0;
  if (auto* f = std::get_if<float>(&it->second)) return *f;
  if (auto* i = std::get_if<std::int32_t>(&it->second)) return static_cast<float>(*i);
  return 0;
}

std::string SettingsStore::getString(std::string_view key) const {
  auto it = mirror_.find(key);
  if (it == mirror_.end()) return {};
  if (auto* s = std::get_if<std::string>(&it->second)) return *s;
  return {};
}

bool SettingsStore::contains(std::string_view key) const {
  return mirror_.find(key) != mirror_.end();
}

bool SettingsStore::setInt(std::string_view key, std::int32_t value) { return write(key, value); }
bool SettingsStore::setFloat(std::string_view key, float value) { return write(key, value); }
bool SettingsStore::setString(std::string_view key, std::string_view value) {
  return write(key, std::string(value));
}

void SettingsStore::beginGroup() { ++groupDepth_; }

bool SettingsStore::endGroup() {
  if (groupDepth_ == 0) return pending_.empty();
  if (--groupDepth_ > 0) return false;
  // While earlier writes wait for their retry, the group joins them and commits with them.
  if (!saving_ && Clock::now() < nextRetry_) return false;
  return commitPending();
}

bool SettingsStore::write(std::string_view key, StoredValue value) {
  auto it = mirror_.find(key);
  if (it == mirror_.end()) {
    mirror_.emplace(std::string(key), value);
  } else {
    it->second = value;
  }
  bool queued = false;
  for (auto& [k, v] : pending_) {
    if (k == key) {
      v = value;
      queued = true;
      break;
    }
  }
  if (!queued) pending_.emplace_back(std::string(key), std::move(value));
  if (groupDepth_ > 0) return false;
  // Writes that wait keep their order: a new one joins them until their retry is due.
  if (!saving_ && Clock::now() < nextRetry_) return false;
  return commitPending();
}

void SettingsStore::retryDue() {
  if (groupDepth_ > 0 || (pending_.empty() && saving_) || Clock::now() < nextRetry_) return;
  retryNow();
}

bool SettingsStore::retryNow() {
  if (groupDepth_ > 0) return false;
  if (pending_.empty() && writable_ && !db_) {
    // Nothing waits, but the store could not be opened: find out whether it can be now.
    if (connect()) {
      saving_ = true;
      log_("settings: " + path_ + " can be written again");
    } else {
      nextRetry_ = Clock::now() + kRetryAfterFailure;
    }
    return true;
  }
  return commitPending();
}

std::string SettingsStore::takeNotice() {
  if (!noticeDue_ || noticeGiven_) return {};
  noticeGiven_ = true;
  return std::string(kCannotSaveNotice);
}

void SettingsStore::boundary(std::string_view step) {
  if (boundaryHook_) boundaryHook_(step);
}

bool SettingsStore::commitPending() {
  if (pending_.empty()) return true;
  if (!writable_) return false;
  if (!db_ && !connect()) return false;
  boundary("begin");
  int rc = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) {
    failed(rc, "begin");
    return false;
  }
  for (const auto& [key, value] : pending_) {
    sqlite3_reset(upsert_);
    sqlite3_bind_text(upsert_, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    if (auto* i = std::get_if<std::int32_t>(&value)) {
      sqlite3_bind_int(upsert_, 2, kInt);
      sqlite3_bind_int(upsert_, 3, *i);
    } else if (auto* f = std::get_if<float>(&value)) {
      sqlite3_bind_int(upsert_, 2, kFloat);
      sqlite3_bind_double(upsert_, 3, asStoredDouble(*f));
    } else {
      const auto& s = std::get<std::string>(value);
      sqlite3_bind_int(upsert_, 2, kString);
      sqlite3_bind_text(upsert_, 3, s.data(), static_cast<int>(s.size()), SQLITE_STATIC);
    }
    rc = sqlite3_step(upsert_);
    sqlite3_reset(upsert_);
    if (rc != SQLITE_DONE) {
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      failed(rc, "store \"" + key + "\"");
      return false;
    }
    boundary("wrote " + key);
  }
  boundary("commit");
  rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) {
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    failed(rc, "commit");
    return false;
  }
  boundary("committed");
  if (committed_) committed_();
  if (++commitsSinceCheckpoint_ >= kCommitsPerCheckpoint) {
    commitsSinceCheckpoint_ = 0;
    checkpointWake_.notify_one();
  }
  const std::size_t stored = pending_.size();
  pending_.clear();
  nextRetry_ = {};
  if (!saving_) {
    saving_ = true;
    log_("settings: progress is saved again (" + std::to_string(stored) +
         " waiting writes stored)");
  }
  return true;
}

void SettingsStore::checkpointLoop() {
  sqlite3* db = nullptr;
  std::unique_lock lock(checkpointMutex_);
  while (!stopCheckpointer_) {
    checkpointWake_.wait_for(lock, kCheckpointEvery);
    if (stopCheckpointer_) break;
    lock.unlock();
    if (!db && sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
      sqlite3_close_v2(db);
      db = nullptr;
    }
    if (db) {
      sqlite3_busy_timeout(db, 1000);
      // PASSIVE never blocks the writer; what it cannot copy now waits for the next round.
      if (sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr) !=
          SQLITE_OK) {
        const int code = sqlite3_errcode(db) & 0xff;
        if (code != SQLITE_BUSY && code != SQLITE_LOCKED) {
          sqlite3_close_v2(db);
          db = nullptr;
        }
      }
    }
    lock.lock();
  }
  sqlite3_close_v2(db);
}

void SettingsStore::stopCheckpoints() {
  if (!checkpointer_.joinable()) return;
  {
    std::lock_guard guard(checkpointMutex_);
    stopCheckpointer_ = true;
  }
  checkpointWake_.notify_one();
  checkpointer_.join();
}

void SettingsStore::failed(int code, std::string_view what) {
  const int primary = code & 0xff;
  const bool busy = meansBusy(code);
  const auto now = Clock::now();
  nextRetry_ = now + (busy ? kRetryAfterBusy : kRetryAfterFailure);
  if (saving_) troubleSince_ = now;
  // A lock held for a moment is not worth a word to the player; one that lasts is.
  if (!busy || now - troubleSince_ >= kLongLock) noticeDue_ = true;
  if (saving_) {
    saving_ = false;
    // The connection's message, unless a rollback since has replaced it with "not an error".
    const bool message = db_ && (sqlite3_errcode(db_) & 0xff) == primary;
    log_("settings: cannot save progress now (" + std::string(what) + ": " +
         (message ? std::string(sqlite3_errmsg(db_)) : codeText(code)) + "); " +
         std::to_string(pending_.size()) +
         " writes wait in memory and are stored, in order, when the store accepts them");
  }
  // A connection that failed below SQL (I/O, a vanished file) is opened afresh next time.
  if (primary == SQLITE_IOERR || primary == SQLITE_CANTOPEN || primary == SQLITE_READONLY)
    close();
}

}  // namespace velmora::engine
