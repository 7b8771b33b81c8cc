#include "engine/services/settings_store.hpp"

#include <sqlite3.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <limits>

#include "engine/support/shortest_number.hpp"

namespace velmora::engine {
namespace {

enum ValueType : int { kInt = 0, kFloat = 1, kString = 2 };

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS settings ("
    " key TEXT PRIMARY KEY NOT NULL,"
    " type INTEGER NOT NULL CHECK (type IN (0, 1, 2)),"
    " value NOT NULL)";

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

}  // namespace

SettingsStore::SettingsStore(std::string path, std::function<void(std::string_view)> logLine)
    : path_(std::move(path)), log_(std::move(logLine)) {
  if (!log_) log_ = [](std::string_view) {};
  std::error_code ec;
  auto parent = std::filesystem::path(path_).parent_path();
  if (!parent.empty()) std::filesystem::create_directories(parent, ec);
  if (open()) return;
  moveAside("cannot be read");
  if (!open()) {
    // Even a fresh file failed (read-only folder, disk full): play on with memory only.
    log_("settings: cannot create " + path_ + "; progress of this session will not be kept");
    close();
  }
}

SettingsStore::~SettingsStore() { close(); }

bool SettingsStore::open() {
  close();
  mirror_.clear();
  if (sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK) {
    return false;
  }
  sqlite3_busy_timeout(db_, 2000);
  // WAL keeps every committed write through a crash of the process; NORMAL syncs at checkpoints,
  // which only a power loss could undo, and keeps a write well under a frame.
  const char* setup = "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;";
  if (sqlite3_exec(db_, setup, nullptr, nullptr, nullptr) != SQLITE_OK) return false;
  // quick_check reads every page: a damaged file shows here rather than on a later write.
  bool healthy = false;
  sqlite3_stmt* check = nullptr;
  if (sqlite3_prepare_v2(db_, "PRAGMA quick_check", -1, &check, nullptr) == SQLITE_OK &&
      sqlite3_step(check) == SQLITE_ROW) {
    auto* text = reinterpret_cast<const char*>(sqlite3_column_text(check, 0));
    healthy = text && std::string_view(text) == "ok";
  }
  sqlite3_finalize(check);
  if (!healthy) return false;
  if (sqlite3_exec(db_, kSchema, nullptr, nullptr, nullptr) != SQLITE_OK) return false;
  if (sqlite3_prepare_v2(
          db_,
          "INSERT INTO settings(key, type, value) VALUES(?1, ?2, ?3) "
          "ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value",
          -1, &upsert_, nullptr) != SQLITE_OK) {
    return false;
  }
  return loadMirror();
}

bool SettingsStore::loadMirror() {
  sqlite3_stmt* all = nullptr;
  if (sqlite3_prepare_v2(db_, "SELECT key, type, value FROM settings", -1, &all, nullptr) !=
      SQLITE_OK) {
    return false;
  }
  int rc;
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
  return rc == SQLITE_DONE;
}

void SettingsStore::close() {
  if (upsert_) sqlite3_finalize(upsert_);
  upsert_ = nullptr;
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
}

void SettingsStore::moveAside(std::string_view why) {
  close();
  namespace fs = std::filesystem;
  std::string target = path_ + ".unreadable-" + timestamp();
  std::error_code ec;
  for (int n = 1; fs::exists(target, ec); ++n) {
    target = path_ + ".unreadable-" + timestamp() + "-" + std::to_string(n);
  }
  fs::rename(path_, target, ec);
  if (ec) {
    log_("settings: " + path_ + " " + std::string(why) + " and could not be moved aside (" +
         ec.message() + ")");
    return;
  }
  // The journal files belong to the moved store; keep them beside it.
  for (const char* suffix : {"-wal", "-shm"}) {
    std::error_code ignored;
    if (fs::exists(path_ + suffix, ignored)) fs::rename(path_ + suffix, target + suffix, ignored);
  }
  movedAside_ = target;
  log_("settings: " + path_ + " " + std::string(why) + "; moved aside to " + target +
       " and started a fresh store");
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

void SettingsStore::setInt(std::string_view key, std::int32_t value) { write(key, value); }
void SettingsStore::setFloat(std::string_view key, float value) { write(key, value); }
void SettingsStore::setString(std::string_view key, std::string_view value) {
  write(key, std::string(value));
}

void SettingsStore::write(std::string_view key, const StoredValue& value) {
  auto it = mirror_.find(key);
  if (it == mirror_.end()) {
    mirror_.emplace(std::string(key), value);
  } else {
    it->second = value;
  }
  if (!upsert_) return;
  sqlite3_reset(upsert_);
  sqlite3_bind_text(upsert_, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
  if (auto* i = std::get_if<std::int32_t>(&value)) {
    sqlite3_bind_int(upsert_, 2, kInt);
    sqlite3_bind_int(upsert_, 3, *i);
  } else if (auto* f = std::get_if<float>(&value)) {
    sqlite3_bind_int(upsert_, 2, kFloat);
    sqlite3_bind_double(upsert_, 3, asStoredDouble(*f));
  } else {
    const auto& s = std::get<std::string>(value);
    sqlite3_bind_int(upsert_, 2, kString);
    sqlite3_bind_text(upsert_, 3, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
  }
  int rc = sqlite3_step(upsert_);
  sqlite3_reset(upsert_);
  if (rc != SQLITE_DONE) {
    log_("settings: could not store \"" + std::string(key) + "\": " + sqlite3_errmsg(db_));
  } else if (committed_) {
    committed_();
  }
}

}  // namespace velmora::engine
