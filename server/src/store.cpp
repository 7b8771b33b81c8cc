#include "store.hpp"

#include <array>
#include <charconv>

#include "postgres_connection.hpp"
#include "sqlite_connection.hpp"

namespace velmora::highscore {

namespace {

// The statements both dialects share. Parameters are written $1, $2, ...: PostgreSQL's form,
// which SQLite reads as named parameters bound by the same names.
constexpr std::array<std::string_view, static_cast<std::size_t>(Query::Count)> kSharedSql{
    /* BeginWrite */ "",
    /* Commit */ "COMMIT",
    /* Rollback */ "ROLLBACK",
    /* MigrationLock */ "",
    /* CreateMigrationTable */
    "CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY)",
    /* AppliedVersion */ "SELECT COALESCE(MAX(version), 0) FROM schema_migrations",
    /* RecordVersion */ "INSERT INTO schema_migrations (version) VALUES ($1)",
    /* AdvanceTry: yields a row unless the stored counter is above the new one */
    "INSERT INTO installations (hash, last_try) VALUES ($1, $2) "
    "ON CONFLICT (hash) DO UPDATE SET last_try = excluded.last_try "
    "WHERE installations.last_try <= excluded.last_try RETURNING last_try",
    /* ClaimName */
    "INSERT INTO names (name_key, name, hash) VALUES ($1, $2, $3) "
    "ON CONFLICT (name_key) DO NOTHING",
    /* NameOwner */ "SELECT hash FROM names WHERE name_key = $1",
    /* SaveBest: yields a row only when the score is new or above the stored best */
    "INSERT INTO scores (hash, world, name, score, try_count) VALUES ($1, $2, $3, $4, $5) "
    "ON CONFLICT (hash, world) DO UPDATE SET name = excluded.name, score = excluded.score, "
    "try_count = excluded.try_count WHERE excluded.score > scores.score RETURNING score",
    /* OwnBest */ "SELECT name, score, try_count FROM scores WHERE hash = $1 AND world = $2",
    /* TopList: walks the scores_by_rank index */
    "SELECT name, score FROM scores WHERE world = $1 "
    "ORDER BY score DESC, try_count ASC, hash ASC LIMIT $2",
    /* RankAbove: entries ordered before a given one, in the TopList order, counted on the index */
    "SELECT (SELECT COUNT(*) FROM scores WHERE world = $1 AND score > $2) + "
    "(SELECT COUNT(*) FROM scores WHERE world = $1 AND score = $2 "
    "AND (try_count < $3 OR (try_count = $3 AND hash < $4)))",
};

// Ties in a world go to the entry reached in fewer tries, then by installation.
const std::vector<Migration> kMigrations{
    {1,
     {
         "CREATE TABLE installations (hash TEXT PRIMARY KEY, last_try BIGINT NOT NULL)",
         "CREATE TABLE names (name_key TEXT PRIMARY KEY, name TEXT NOT NULL, hash TEXT NOT NULL)",
         "CREATE TABLE scores (hash TEXT NOT NULL, world INTEGER NOT NULL, name TEXT NOT NULL, "
         "score BIGINT NOT NULL, try_count BIGINT NOT NULL, PRIMARY KEY (hash, world))",
         "CREATE INDEX scores_by_rank ON scores (world, score DESC, try_count, hash)",
     }},
};

std::int64_t toInt(const std::string& text) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) {
    throw StoreError("database returned a non-integer where a number was expected");
  }
  return value;
}

// A write transaction that rolls back unless committed.
class Transaction {
 public:
  explicit Transaction(Connection& connection) : connection_(connection) {
    connection_.run(Query::BeginWrite, {});
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  ~Transaction() {
    if (open_) {
      try {
        connection_.run(Query::Rollback, {});
      } catch (const StoreError&) {
        // The connection reports itself unhealthy and the pool drops it.
      }
    }
  }
  void commit() {
    connection_.run(Query::Commit, {});
    open_ = false;
  }

 private:
  Connection& connection_;
  bool open_ = true;
};

// Runs `work` on a connection from `pool`. When the connection turns out to be broken (the
// database restarted or dropped it), `work` runs once more on a fresh one. Nothing of a broken
// transaction was committed; and an upload repeated after a commit whose answer was lost finds
// its try, its name and its score already stored, and changes nothing further.
template <typename Work>
auto withConnection(ConnectionPool& pool, Work&& work) {
  for (int attempt = 1;; ++attempt) {
    auto connection = pool.acquire();
    try {
      return work(*connection);
    } catch (const StoreError&) {
      if (connection->healthy() || attempt == 2) throw;
    }
  }
}

}  // namespace

std::string_view sqlText(Dialect dialect, Query query) {
  switch (query) {
    case Query::BeginWrite:
      // SQLite: take the write lock at once so the read-then-write steps cannot interleave.
      return dialect == Dialect::Sqlite ? "BEGIN IMMEDIATE" : "BEGIN";
    case Query::MigrationLock:
      // PostgreSQL: several service processes may start together; one migrates at a time.
      return dialect == Dialect::Postgres ? "SELECT pg_advisory_xact_lock(7409253190)" : "";
    default:
      return kSharedSql[static_cast<std::size_t>(query)];
  }
}

const std::vector<Migration>& migrations() { return kMigrations; }

ConnectionPool::ConnectionPool(Factory factory, std::size_t maxConnections)
    : factory_(std::move(factory)), maxConnections_(std::max<std::size_t>(1, maxConnections)) {}

ConnectionPool::Lease::Lease(ConnectionPool& pool, std::unique_ptr<Connection> connection)
    : pool_(&pool), connection_(std::move(connection)) {}

ConnectionPool::Lease::~Lease() {
  if (connection_) pool_->release(std::move(connection_));
}

ConnectionPool::Lease ConnectionPool::acquire() {
  std::unique_lock lock(mutex_);
  available_.wait(lock, [&] { return !idle_.empty() || open_ < maxConnections_; });
  if (!idle_.empty()) {
    auto connection = std::move(idle_.back());
    idle_.pop_back();
    return Lease(*this, std::move(connection));
  }
  ++open_;
  lock.unlock();
  try {
    return Lease(*this, factory_());
  } catch (...) {
    lock.lock();
    --open_;
    available_.notify_one();
    throw;
  }
}

void ConnectionPool::release(std::unique_ptr<Connection> connection) {
  std::lock_guard lock(mutex_);
  if (connection->healthy()) {
    idle_.push_back(std::move(connection));
  } else {
    // A broken connection usually means the server went away: the idle ones are broken too.
    // Drop them all; the next acquire opens a fresh one.
    open_ -= 1 + idle_.size();
    idle_.clear();
  }
  available_.notify_one();
}

Store::Store(Dialect dialect, std::shared_ptr<ConnectionPool> readers,
             std::shared_ptr<ConnectionPool> writers)
    : dialect_(dialect), readers_(std::move(readers)), writers_(std::move(writers)) {}

Store::~Store() { companions_.clear(); }

void Store::attach(std::unique_ptr<StoreCompanion> companion) {
  companions_.push_back(std::move(companion));
}

void Store::migrate() {
  auto connection = writers_->acquire();
  Transaction transaction(*connection);
  if (!sqlText(dialect_, Query::MigrationLock).empty()) connection->run(Query::MigrationLock, {});
  connection->run(Query::CreateMigrationTable, {});
  const auto applied = toInt(connection->run(Query::AppliedVersion, {}).at(0).at(0));
  for (const Migration& migration : kMigrations) {
    if (migration.version <= applied) continue;
    for (std::string_view statement : migration.statements) connection->execute(statement);
    connection->run(Query::RecordVersion, {std::int64_t{migration.version}});
  }
  transaction.commit();
}

int Store::schemaVersion() {
  return withConnection(*readers_, [](Connection& connection) {
    return static_cast<int>(toInt(connection.run(Query::AppliedVersion, {}).at(0).at(0)));
  });
}

UploadResult Store::upload(const Upload& upload) {
  return withConnection(*writers_, [&](Connection& connection) -> UploadResult {
    Transaction transaction(connection);
    // The installation row is written first: in PostgreSQL it stays locked until the commit, so
    // uploads of one installation run one after another, on every service process.
    if (connection.run(Query::AdvanceTry, {upload.hash, upload.tries}).empty()) {
      return {UploadOutcome::TryWentDown};
    }
    if (!upload.nameKey.empty()) {
      connection.run(Query::ClaimName, {upload.nameKey, upload.name, upload.hash});
      const auto owner = connection.run(Query::NameOwner, {upload.nameKey});
      if (owner.empty() || owner.front().at(0) != upload.hash) return {UploadOutcome::NameTaken};
    }
    const auto saved = connection.run(Query::SaveBest, {upload.hash, std::int64_t{upload.world},
                                                        upload.name, upload.score, upload.tries});
    UploadResult result{UploadOutcome::NewBest, upload.score};
    if (saved.empty()) {
      const auto own = connection.run(Query::OwnBest, {upload.hash, std::int64_t{upload.world}});
      result = {UploadOutcome::NotBetter, toInt(own.at(0).at(1))};
    }
    transaction.commit();
    return result;
  });
}

bool Store::nameTaken(std::string_view nameKey) {
  return withConnection(*readers_, [&](Connection& connection) {
    return !connection.run(Query::NameOwner, {nameKey}).empty();
  });
}

TopList Store::topList(int world, std::string_view hash, std::size_t length) {
  return withConnection(*readers_, [&](Connection& connection) {
    TopList list;
    std::int64_t rank = 0;
    for (const Row& row :
         connection.run(Query::TopList, {std::int64_t{world}, static_cast<std::int64_t>(length)})) {
      list.top.push_back({++rank, row.at(0), toInt(row.at(1))});
    }
    if (hash.empty()) return list;
    const auto own = connection.run(Query::OwnBest, {hash, std::int64_t{world}});
    if (own.empty()) return list;
    const std::int64_t score = toInt(own.front().at(1));
    const std::int64_t tries = toInt(own.front().at(2));
    const auto above = connection.run(Query::RankAbove, {std::int64_t{world}, score, tries, hash});
    list.own = Entry{toInt(above.at(0).at(0)) + 1, own.front().at(0), score};
    return list;
  });
}

bool isPostgresUrl(std::string_view database) {
  return database.starts_with("postgresql://") || database.starts_with("postgres://");
}

std::unique_ptr<Store> openStore(const StoreOptions& options) {
  std::unique_ptr<Store> store;
  if (isPostgresUrl(options.database)) {
    const std::string url = options.database;
    auto pool = std::make_shared<ConnectionPool>(
        [url] { return std::make_unique<PostgresConnection>(url); }, options.connections);
    store = std::make_unique<Store>(Dialect::Postgres, pool, pool);
  } else if (options.database.empty()) {
    if (options.dataDir.empty()) throw StoreError("the embedded store needs a data directory");
    std::error_code error;
    std::filesystem::create_directories(options.dataDir, error);
    if (error) throw StoreError("cannot create the data directory: " + error.message());
    const auto path = options.dataDir / "highscore.sqlite3";
    auto writers = std::make_shared<ConnectionPool>(
        [path] { return std::make_unique<SqliteConnection>(path, SqliteConnection::Role::Writer); },
        1);
    auto readers = std::make_shared<ConnectionPool>(
        [path] { return std::make_unique<SqliteConnection>(path, SqliteConnection::Role::Reader); },
        options.connections);
    store = std::make_unique<Store>(Dialect::Sqlite, readers, writers);
    store->migrate();
    store->attach(std::make_unique<SqliteCheckpointer>(path, std::chrono::milliseconds(200)));
    return store;
  } else {
    throw StoreError("unsupported database address (expected postgresql://...)");
  }
  store->migrate();
  return store;
}

}  // namespace velmora::highscore
