/*
 * Runs the store's queries on an embedded SQLite file, with one database handle for each
 * connection. run() gets a compiled statement from prepared(), which caches it by query, then
 * binds the parameters and lets stepAll() collect the rows as text. execute() sends one-off SQL
 * through the same stepAll() and discards the statement. The handle is opened without SQLite's own
 * mutex, so only one thread at a time may use a connection. The checkpointer therefore has a
 * connection of its own, used by its thread until the destructor has joined it.
 */
#include "sqlite_connection.hpp"

#include <sqlite3.h>

#include <string>

namespace velmora::highscore {

namespace {

std::vector<Row> stepAll(sqlite3* db, sqlite3_stmt* statement) {
  std::vector<Row> rows;
  for (;;) {
    const int status = sqlite3_step(statement);
    if (status == SQLITE_DONE) break;
    if (status != SQLITE_ROW) {
      // The message is copied first because SQLite may overwrite its buffer on the next call on
      // this handle.
      const std::string reason = sqlite3_errmsg(db);
      sqlite3_reset(statement);
      sqlite3_clear_bindings(statement);
      throw StoreError("SQLite: " + reason);
    }
    Row row;
    const int columns = sqlite3_column_count(statement);
    row.reserve(static_cast<std::size_t>(columns));
    for (int i = 0; i < columns; ++i) {
      // SQL NULL arrives as a null pointer and becomes an empty string, which Store::upload reads
      // as "no value". The text is fetched before its byte count, so that the count describes the
      // converted text.
      const auto* text = sqlite3_column_text(statement, i);
      row.emplace_back(text ? reinterpret_cast<const char*>(text) : "",
                       static_cast<std::size_t>(sqlite3_column_bytes(statement, i)));
    }
    rows.push_back(std::move(row));
  }
  // A reset makes the cached statement runnable again but keeps its bindings, so those are cleared
  // separately.
  sqlite3_reset(statement);
  sqlite3_clear_bindings(statement);
  return rows;
}

}  // namespace

SqliteConnection::SqliteConnection(const std::filesystem::path& path, Role role) {
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
    // A failed open can still leave a handle, which holds the reason and has to be closed; it is
    // null only when memory ran out.
    const std::string reason = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    db_ = nullptr;
    throw StoreError("SQLite: cannot open the store: " + reason);
  }
  sqlite3_extended_result_codes(db_, 1);
  try {
    // Writes wait for a lock held by another process instead of failing at once.
    execute("PRAGMA busy_timeout = 5000");
    // The checkpointer's role matches neither branch and gets only the busy timeout.
    if (role == Role::Writer) {
      execute("PRAGMA journal_mode = WAL");
      // In WAL mode a commit survives a crash of the process without waiting for the disk;
      // only a power loss can take the last commits back.
      execute("PRAGMA synchronous = NORMAL");
      // Checkpoints, which wait for the disk, run on the SqliteCheckpointer's own thread and
      // never in the middle of an upload.
      execute("PRAGMA wal_autocheckpoint = 0");
    } else if (role == Role::Reader) {
      execute("PRAGMA query_only = ON");
    }
  } catch (...) {
    // The destructor does not run when a constructor throws, so the handle is closed here.
    sqlite3_close(db_);
    db_ = nullptr;
    throw;
  }
}

SqliteConnection::~SqliteConnection() {
  // sqlite3_close refuses to close while statements exist, so they go first; finalizing a null one
  // does nothing.
  for (auto& entry : statements_) sqlite3_finalize(entry.statement);
  sqlite3_close(db_);
}

void SqliteConnection::fail(std::string_view what) const {
  throw StoreError("SQLite: " + std::string(what) + ": " + sqlite3_errmsg(db_));
}

SqliteConnection::Prepared& SqliteConnection::prepared(Query query) {
  Prepared& entry = statements_[static_cast<std::size_t>(query)];
  if (entry.statement == nullptr) {
    const std::string_view sql = sqlText(Dialect::Sqlite, query);
    if (sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                           &entry.statement, nullptr) != SQLITE_OK) {
      entry.statement = nullptr;
      fail("cannot prepare a statement");
    }
    // $1, $2, ... are named parameters to SQLite; a name used twice shares one slot.
    entry.slots.clear();
    // SQLite numbers named parameters by first appearance. RenameEntries mentions $2 before $1, so
    // its slots are {2, 1}: the first argument binds to index 2 and the second to index 1.
    for (int position = 1;; ++position) {
      std::string name = std::to_string(position);
      name.insert(name.begin(), '$');
      const int slot = sqlite3_bind_parameter_index(entry.statement, name.c_str());
      if (slot == 0) break;
      entry.slots.push_back(slot);
    }
  }
  return entry;
}

std::vector<Row> SqliteConnection::run(Query query, std::initializer_list<Param> params) {
  // A query with no text in this dialect, such as MigrationLock, counts as done and yields no
  // rows.
  if (sqlText(Dialect::Sqlite, query).empty()) return {};
  Prepared& entry = prepared(query);
  if (params.size() != entry.slots.size()) {
    throw StoreError("SQLite: a statement was given the wrong number of parameters");
  }
  sqlite3_stmt* statement = entry.statement;
  std::size_t position = 0;
  for (const Param& param : params) {
    const int index = entry.slots[position++];
    const int status = std::visit(
        [&](const auto& value) {
          if constexpr (std::is_same_v<std::decay_t<decltype(value)>, std::int64_t>) {
            return sqlite3_bind_int64(statement, index, value);
          } else {
            // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's buffer need not outlive
            // the bind.
            return sqlite3_bind_text(statement, index, value.data(), static_cast<int>(value.size()),
                                     SQLITE_TRANSIENT);
          }
        },
        param);
    if (status != SQLITE_OK) {
      sqlite3_clear_bindings(statement);
      fail("cannot bind a parameter");
    }
  }
  return stepAll(db_, statement);
}

// Takes one statement per call: the position where parsing ended is not asked for, so text after
// the first statement would not run.
void SqliteConnection::execute(std::string_view sql) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &statement, nullptr) !=
      SQLITE_OK) {
    fail("cannot prepare a schema statement");
  }
  try {
    stepAll(db_, statement);
  } catch (...) {
    sqlite3_finalize(statement);
    throw;
  }
  sqlite3_finalize(statement);
}

}  // namespace velmora::highscore

namespace velmora::highscore {

SqliteCheckpointer::SqliteCheckpointer(const std::filesystem::path& path,
                                       std::chrono::milliseconds interval)
    : connection_(path, SqliteConnection::Role::Checkpointer),
      thread_([this, interval](std::stop_token stop) {
        std::mutex mutex;
        std::unique_lock lock(mutex);
        for (;;) {
          // The predicate is never true, so the wait ends only when the interval passes or a stop
          // is requested. The mutex guards no data; the wait merely needs a lock.
          wake_.wait_for(lock, stop, interval, [] { return false; });
          if (stop.stop_requested()) break;
          try {
            // PASSIVE: copies what it can without making the writer or any reader wait.
            connection_.execute("PRAGMA wal_checkpoint(PASSIVE)");
          } catch (const StoreError&) {
            // A checkpoint that could not run is retried at the next interval.
          }
        }
      }) {}

SqliteCheckpointer::~SqliteCheckpointer() {
  // The stop request wakes a waiting thread at once; a checkpoint already under way finishes
  // before join() returns.
  thread_.request_stop();
  thread_.join();
}

}  // namespace velmora::highscore
