#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace velmora::highscore {

// A failure of the database; its message names the operation and the database's own reason,
// never a value taken from a request.
class StoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Every statement the service runs. Each is prepared once per connection and run with bound
// parameters; no statement text is ever built from input.
enum class Query {
  BeginWrite,
  Commit,
  Rollback,
  MigrationLock,
  CreateMigrationTable,
  AppliedVersion,
  RecordVersion,
  UploadHistory,
  RecordUpload,
  ReserveName,
  ClaimName,
  NameOwner,
  RenameEntries,
  SaveBest,
  OwnBest,
  TopList,
  RankAbove,
  LiveReservation,
  TakeToken,
  PruneTokens,
  Count
};

// The SQL dialects the service runs on; the schema and the queries are the same for both, only
// how a write transaction starts and how concurrent migrations are kept apart differ.
enum class Dialect { Sqlite, Postgres };

// The text of `query` in `dialect`; empty when the dialect needs no such statement.
std::string_view sqlText(Dialect dialect, Query query);

// One step of the schema: statements without parameters, applied in order at start-up.
struct Migration {
  int version;
  std::vector<std::string_view> statements;
};

// Every schema step, oldest first.
const std::vector<Migration>& migrations();

// A parameter bound to a prepared statement.
using Param = std::variant<std::int64_t, std::string_view>;
// A result row, each column as text.
using Row = std::vector<std::string>;

// One database connection, used by one thread at a time.
class Connection {
 public:
  virtual ~Connection() = default;
  // Runs the prepared statement of `query` with `params` bound as $1, $2, ... and returns the
  // rows it yields.
  virtual std::vector<Row> run(Query query, std::initializer_list<Param> params) = 0;
  // Runs one fixed schema statement (a migration step), which takes no parameters.
  virtual void execute(std::string_view statement) = 0;
  // False once the connection has failed in a way that makes it unusable.
  virtual bool healthy() const = 0;
};

// A bounded set of connections shared by the request threads; a thread waits when all are busy.
class ConnectionPool {
 public:
  using Factory = std::function<std::unique_ptr<Connection>()>;

  ConnectionPool(Factory factory, std::size_t maxConnections);

  // A connection lent to one thread; goes back to the pool when destroyed, or is dropped when it
  // has become unhealthy.
  class Lease {
   public:
    Lease(ConnectionPool& pool, std::unique_ptr<Connection> connection);
    Lease(Lease&&) = default;
    Lease& operator=(Lease&&) = delete;
    ~Lease();
    Connection& operator*() const { return *connection_; }
    Connection* operator->() const { return connection_.get(); }

   private:
    ConnectionPool* pool_;
    std::unique_ptr<Connection> connection_;
  };

  // Lends an idle connection, opening a new one while under the bound.
  Lease acquire();

 private:
  void release(std::unique_ptr<Connection> connection);

  Factory factory_;
  std::size_t maxConnections_;
  std::size_t open_ = 0;
  std::vector<std::unique_ptr<Connection>> idle_;
  std::mutex mutex_;
  std::condition_variable available_;
};

// A score upload that has passed every check of the form.
struct Upload {
  std::string hash;
  std::string name;     // as shown; empty for an anonymous upload
  std::string nameKey;  // what the name is unique by; empty for an anonymous upload
  int world = 0;
  std::int64_t score = 0;
  std::int64_t tries = 0;
  std::int64_t at = 0;  // when it arrived, in seconds of the service's wall clock
};

enum class UploadOutcome {
  NewBest,
  NotBetter,
  NameTaken,
  TryWentDown,
  ScoreTooFast,  // more points than the time since the previous upload allows
  TriesTooFast,  // more tries than the time since the previous upload allows
};

struct UploadResult {
  UploadOutcome outcome;
  std::int64_t best = 0;  // the installation's best in the world after the upload
};

struct Entry {
  std::int64_t rank;
  std::string name;  // empty for an anonymous entry
  std::int64_t score;
};

struct TopList {
  std::vector<Entry> top;
  std::optional<Entry> own;  // the asking installation's best, if it has one
};

// Something that works beside a store for as long as the store lives (a maintenance thread).
class StoreCompanion {
 public:
  virtual ~StoreCompanion() = default;
};

// Where to keep the scores.
struct StoreOptions {
  std::string database;           // "postgresql://..." or empty for the embedded store
  std::filesystem::path dataDir;  // directory of the embedded store
  std::size_t connections = 8;    // bound on connections reading at once
};

// Names, scores and try counters, with the rules that need the stored state: a name belongs to
// the first installation that uploads under it, a try counter never goes down, and only an
// installation's best score per world is kept.
class Store {
 public:
  // `readers` and `writers` may be the same pool.
  Store(Dialect dialect, std::shared_ptr<ConnectionPool> readers,
        std::shared_ptr<ConnectionPool> writers);

  // Brings the schema up to the newest version; safe when several processes start at once.
  void migrate();
  // The newest schema version applied.
  int schemaVersion();

  UploadResult upload(const Upload& upload);
  // True when some installation has uploaded under the name with this key.
  bool nameTaken(std::string_view nameKey);
  // The answer to a name lookup by installation `hash` (empty when the lookup carries none) at
  // wall-clock second `now`: free when nobody owns the name, or `hash` owns it, and no other
  // installation holds a live reservation of it. A free answer to an installation reserves the
  // name for it until `now + reserveSeconds`.
  bool lookupName(std::string_view nameKey, std::string_view hash, std::int64_t now,
                  std::int64_t reserveSeconds);
  // Takes one token from the shared bucket of `key` (PostgreSQL only: every process of the
  // service shares it); false when the bucket is empty.
  bool takeSharedToken(std::string_view key, double perMinute, double burst);
  // The best `length` entries of `world`, and the own entry of installation `hash`.
  TopList topList(int world, std::string_view hash, std::size_t length);

  Dialect dialect() const { return dialect_; }

  // Keeps `companion` until the store goes; companions go first.
  void attach(std::unique_ptr<StoreCompanion> companion);
  ~Store();

 private:
  std::vector<std::unique_ptr<StoreCompanion>> companions_;
  std::atomic<std::uint64_t> tokensTaken_{0};
  Dialect dialect_;
  std::shared_ptr<ConnectionPool> readers_;
  std::shared_ptr<ConnectionPool> writers_;
};

// Opens the store `options` names and migrates it.
std::unique_ptr<Store> openStore(const StoreOptions& options);

// True when `database` names a PostgreSQL server.
bool isPostgresUrl(std::string_view database);

}  // namespace velmora::highscore
