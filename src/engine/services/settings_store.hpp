#pragma once
// The stored settings: one SQLite table of typed values keyed by text, in WAL mode. Every write is
// committed before it returns, so a process killed at any moment keeps every write that returned.
// Reads are served from an in-memory mirror of the table. A store that cannot be opened or is
// corrupt is moved aside (renamed with a timestamp, never deleted) and a fresh one is started.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <variant>

struct sqlite3;
struct sqlite3_stmt;

namespace velmora::engine {

// One stored value: an integer, a float or a string.
using StoredValue = std::variant<std::int32_t, float, std::string>;

class SettingsStore {
 public:
  // Opens (or creates) the store at path; logLine receives one line per recovery or write error.
  SettingsStore(std::string path, std::function<void(std::string_view)> logLine);
  ~SettingsStore();
  SettingsStore(const SettingsStore&) = delete;
  SettingsStore& operator=(const SettingsStore&) = delete;

  // The integer under key: a float is truncated toward zero, a string or nothing reads 0.
  std::int32_t getInt(std::string_view key) const;
  // The float under key: an integer is converted, a string or nothing reads 0.
  float getFloat(std::string_view key) const;
  // The string under key: a number or nothing reads "".
  std::string getString(std::string_view key) const;
  // Stores an integer.
  void setInt(std::string_view key, std::int32_t value);
  // Stores a float.
  void setFloat(std::string_view key, float value);
  // Stores a string.
  void setString(std::string_view key, std::string_view value);
  // Whether a key holds a value (for tools and tests; the game never asks).
  bool contains(std::string_view key) const;
  // The file of the store.
  const std::string& path() const { return path_; }
  // Sets what runs after every write that reached the file (the browser build copies the file
  // to lasting storage then); none by default.
  void setCommitListener(std::function<void()> listener) { committed_ = std::move(listener); }
  // Where the last unreadable store was moved to ("" when none was).
  const std::string& movedAsidePath() const { return movedAside_; }

 private:
  bool open();
  bool loadMirror();
  void close();
  void moveAside(std::string_view why);
  void write(std::string_view key, const StoredValue& value);

  std::string path_;
  std::function<void(std::string_view)> log_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* upsert_ = nullptr;
  std::map<std::string, StoredValue, std::less<>> mirror_;
  std::string movedAside_;
  std::function<void()> committed_;
};

}  // namespace velmora::engine
