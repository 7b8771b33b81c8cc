#include "store.hpp"

#include <array>
#include <charconv>

#include "plausibility.hpp"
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
    /* UploadHistory: PostgreSQL locks the row (see sqlText) */
    "SELECT last_try, last_upload_at, last_score FROM installations WHERE hash = $1",
    /* RecordUpload */
    "INSERT INTO installations (hash, last_try, last_upload_at, last_score) VALUES ($1, $2, $3, $4) "
    "ON CONFLICT (hash) DO UPDATE SET last_try = excluded.last_try, "
    "last_upload_at = excluded.last_upload_at, last_score = excluded.last_score",
    /* ReserveName: yields a row when the name is (now) reserved for this installation */
    "INSERT INTO name_reservations (name_key, hash, expires_at) VALUES ($1, $2, $3) "
    "ON CONFLICT (name_key) DO UPDATE SET hash = excluded.hash, expires_at = excluded.expires_at "
    "WHERE name_reservations.hash = excluded.hash OR name_reservations.expires_at <= $4 "
    "RETURNING hash",
    /* ClaimName */
    "INSERT INTO names (name_key, name, hash) VALUES ($1, $2, $3) "
    "ON CONFLICT (name_key) DO NOTHING",
    /* NameOwner */ "SELECT hash FROM names WHERE name_key = $1",
    /* RenameEntries: an installation's entries show the name it uploads under now */
    "UPDATE scores SET name = $2 WHERE hash = $1 AND name <> $2",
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
    /* LiveReservation */
    "SELECT hash FROM name_reservations WHERE name_key = $1 AND expires_at > $2",
    /* TakeToken: PostgreSQL only (see sqlText) */ "",
    /* PruneTokens: PostgreSQL only (see sqlText) */ "",
};

// A token bucket shared by every service process, in thousandths of a token, refilled by the
// database's own clock so the processes' clocks need not agree. $2 is the burst, $3 the rate a
// minute, both in thousandths. Yields a row when a token was taken.
constexpr std::string_view kTakeTokenSql =
    "INSERT INTO rate_buckets AS b (key, tokens, updated_at) "
    "VALUES ($1, $2 - 1000, CAST(EXTRACT(EPOCH FROM clock_timestamp()) * 1000 AS BIGINT)) "
    "ON CONFLICT (key) DO UPDATE SET "
    "tokens = LEAST($2, b.tokens + (excluded.updated_at - b.updated_at) * $3 / 60000) - 1000, "
    "updated_at = excluded.updated_at "
    "WHERE LEAST($2, b.tokens + (excluded.updated_at - b.updated_at) * $3 / 60000) >= 1000 "
    "RETURNING tokens";
// Buckets untouched for ten minutes have refilled under every limit the service uses.
constexpr std::string_view kPruneTokensSql =
    "DELETE FROM rate_buckets "
    "WHERE updated_at < CAST(EXTRACT(EPOCH FROM clock_timestamp()) * 1000 AS BIGINT) - 600000";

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
    // When and what an installation uploaded last (to judge what its next upload can hold),
    // names held for a while for the installation a lookup told they were free, and the
    // shared rate limiter's buckets.
    {2,
     {
         "ALTER TABLE installations ADD COLUMN last_upload_at BIGINT",
         "ALTER TABLE installations ADD COLUMN last_score BIGINT NOT NULL DEFAULT 0",
         "CREATE TABLE name_reservations (name_key TEXT PRIMARY KEY, hash TEXT NOT NULL, "
         "expires_at BIGINT NOT NULL)",
         "CREATE TABLE rate_buckets (key TEXT PRIMARY KEY, tokens BIGINT NOT NULL, "
         "updated_at BIGINT NOT NULL)",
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
    case Query::UploadHistory:
      // PostgreSQL: uploads of one installation, on any process, run one after another. SQLite
      // has one writer already.
      return dialect == Dialect::Postgres
                 ? "SELECT last_try, last_upload_at, last_score FROM installations "
                   "WHERE hash = $1 FOR UPDATE"
                 : kSharedSql[static_cast<std::size_t>(query)];
    case Query::TakeToken:
      return dialect == Dialect::Postgres ? kTakeTokenSql : "";
    case Query::PruneTokens:
      return dialect == Dialect::Postgres ? kPruneTokensSql : "";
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
    std::optional<UploadHistory> history;
    if (const auto rows = connection.run(Query::UploadHistory, {upload.hash}); !rows.empty()) {
      const Row& row = rows.front();
      history = UploadHistory{toInt(row.at(0)), std::nullopt,
                              row.at(2).empty() ? 0 : toInt(row.at(2))};
      if (!row.at(1).empty()) history->lastUploadAt = toInt(row.at(1));
    }
    switch (judgeUpload(history, upload.score, upload.tries, upload.at)) {
      case Plausibility::Plausible:
        break;
      case Plausibility::TryWentDown:
        return {UploadOutcome::TryWentDown};
      case Plausibility::ScoreTooFast:
        return {UploadOutcome::ScoreTooFast};
      case Plausibility::TriesTooFast:
        return {UploadOutcome::TriesTooFast};
    }
    // Nothing of a refused upload is kept: every return before the commit rolls back.
    connection.run(Query::RecordUpload, {upload.hash, upload.tries, upload.at, upload.score});
    if (!upload.nameKey.empty()) {
      // A name another installation was told is free stays theirs while it is reserved.
      if (connection.run(Query::ReserveName, {upload.nameKey, upload.hash, upload.at, upload.at})
              .empty()) {
        return {UploadOutcome::NameTaken};
      }
      connection.run(Query::ClaimName, {upload.nameKey, upload.name, upload.hash});
      const auto owner = connection.run(Query::NameOwner, {upload.nameKey});
      if (owner.empty() || owner.front().at(0) != upload.hash) return {UploadOutcome::NameTaken};
      // The upload right after registering shows the new name on the board, also when its
      // score stays below the stored best.
      connection.run(Query::RenameEntries, {upload.hash, upload.name});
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

bool Store::lookupName(std::string_view nameKey, std::string_view hash, std::int64_t now,
                       std::int64_t reserveSeconds) {
  if (hash.empty()) {
    return withConnection(*readers_, [&](Connection& connection) {
      const auto owner = connection.run(Query::NameOwner, {nameKey});
      if (!owner.empty()) return false;
      return connection.run(Query::LiveReservation, {nameKey, now}).empty();
    });
  }
  return withConnection(*writers_, [&](Connection& connection) {
    Transaction transaction(connection);
    const auto owner = connection.run(Query::NameOwner, {nameKey});
    if (!owner.empty()) return owner.front().at(0) == hash;
    const bool reserved =
        !connection.run(Query::ReserveName, {nameKey, hash, now + reserveSeconds, now}).empty();
    transaction.commit();
    return reserved;
  });
}

bool Store::takeSharedToken(std::string_view key, double perMinute, double burst) {
  return withConnection(*writers_, [&](Connection& connection) {
    const auto taken = connection.run(
        Query::TakeToken, {key, static_cast<std::int64_t>(burst * 1000),
                           static_cast<std::int64_t>(perMinute * 1000)});
    // Now and then, forget buckets that have long refilled, so the table stays small.
    if (++tokensTaken_ % 1024 == 0) connection.run(Query::PruneTokens, {});
    return !taken.empty();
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
