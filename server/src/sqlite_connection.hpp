#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <thread>

#include "store.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace velmora::highscore {

// A connection to the embedded SQLite store, in WAL mode so that readers never wait for the
// writer. Statements are prepared on first use and kept for the life of the connection.
class SqliteConnection final : public Connection {
 public:
  // One writer connection per process takes every write; readers are opened query-only; the
  // checkpointer's connection only moves the write-ahead log into the database file.
  enum class Role { Writer, Reader, Checkpointer };

  SqliteConnection(const std::filesystem::path& path, Role role);
  ~SqliteConnection() override;
  SqliteConnection(const SqliteConnection&) = delete;
  SqliteConnection& operator=(const SqliteConnection&) = delete;

  std::vector<Row> run(Query query, std::initializer_list<Param> params) override;
  void execute(std::string_view statement) override;
  bool healthy() const override { return db_ != nullptr; }

 private:
  [[noreturn]] void fail(std::string_view what) const;

  sqlite3* db_ = nullptr;
  struct Prepared {
    sqlite3_stmt* statement = nullptr;
    std::vector<int> slots;  // the bind index of $1, $2, ... in the statement
  };
  Prepared& prepared(Query query);

  std::array<Prepared, static_cast<std::size_t>(Query::Count)> statements_{};
};

// Moves the write-ahead log into the database file every `interval` on a thread of its own, so
// that no request waits for a checkpoint's disk writes.
class SqliteCheckpointer final : public StoreCompanion {
 public:
  SqliteCheckpointer(const std::filesystem::path& path, std::chrono::milliseconds interval);
  ~SqliteCheckpointer() override;

 private:
  SqliteConnection connection_;
  std::condition_variable_any wake_;
  std::jthread thread_;
};

}  // namespace velmora::highscore
