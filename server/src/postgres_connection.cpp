#include "postgres_connection.hpp"

#include <libpq-fe.h>

#include <memory>

namespace velmora::highscore {

namespace {

struct ResultDeleter {
  void operator()(PGresult* result) const { PQclear(result); }
};
using ResultPtr = std::unique_ptr<PGresult, ResultDeleter>;

// The server's reason for a failed statement: its SQLSTATE and primary message only. The detail
// and context fields can quote row values, so they are left out.
std::string reasonOf(const PGresult* result, const PGconn* conn) {
  if (result == nullptr) return "no reply from the server";
  const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
  const char* primary = PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY);
  if (primary == nullptr)
    return PQstatus(conn) == CONNECTION_OK ? "unknown error" : "connection lost";
  return std::string(state ? state : "?????") + " " + primary;
}

std::string statementName(Query query) {
  std::string name = std::to_string(static_cast<int>(query));
  name.insert(name.begin(), 'q');
  return name;
}

void ignoreNotice(void*, const char*) {}

}  // namespace

PostgresConnection::PostgresConnection(const std::string& url) {
  conn_ = PQconnectdb(url.c_str());
  if (conn_ == nullptr || PQstatus(conn_) != CONNECTION_OK) {
    // libpq's message names the host and the failure, not the password.
    std::string reason = conn_ ? PQerrorMessage(conn_) : "out of memory";
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == ' ')) reason.pop_back();
    PQfinish(conn_);
    conn_ = nullptr;
    throw StoreError("PostgreSQL: cannot connect: " + reason);
  }
  // "relation already exists, skipping" and the like are expected during migrations.
  PQsetNoticeProcessor(conn_, ignoreNotice, nullptr);
}

PostgresConnection::~PostgresConnection() { PQfinish(conn_); }

bool PostgresConnection::healthy() const {
  return conn_ != nullptr && PQstatus(conn_) == CONNECTION_OK;
}

std::vector<Row> PostgresConnection::collect(PGresult* raw, std::string_view what) {
  ResultPtr result(raw);
  const auto status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
  if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
    throw StoreError("PostgreSQL: " + std::string(what) + ": " + reasonOf(result.get(), conn_));
  }
  std::vector<Row> rows;
  const int count = PQntuples(result.get());
  const int columns = PQnfields(result.get());
  rows.reserve(static_cast<std::size_t>(count));
  for (int r = 0; r < count; ++r) {
    Row row;
    row.reserve(static_cast<std::size_t>(columns));
    for (int c = 0; c < columns; ++c) {
      row.emplace_back(PQgetvalue(result.get(), r, c),
                       static_cast<std::size_t>(PQgetlength(result.get(), r, c)));
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<Row> PostgresConnection::run(Query query, std::initializer_list<Param> params) {
  const std::string_view sql = sqlText(Dialect::Postgres, query);
  if (sql.empty()) return {};
  const std::string name = statementName(query);
  auto& isPrepared = prepared_[static_cast<std::size_t>(query)];
  if (!isPrepared) {
    collect(PQprepare(conn_, name.c_str(), std::string(sql).c_str(), 0, nullptr), "prepare");
    isPrepared = true;
  }
  // Parameters go as text, apart from the statement; the server infers their types from the
  // columns they are compared with.
  std::vector<std::string> texts;
  texts.reserve(params.size());
  for (const Param& param : params) {
    std::visit(
        [&](const auto& value) {
          if constexpr (std::is_same_v<std::decay_t<decltype(value)>, std::int64_t>) {
            texts.push_back(std::to_string(value));
          } else {
            texts.emplace_back(value);
          }
        },
        param);
  }
  std::vector<const char*> values;
  values.reserve(texts.size());
  for (const auto& text : texts) values.push_back(text.c_str());
  return collect(PQexecPrepared(conn_, name.c_str(), static_cast<int>(values.size()), values.data(),
                                nullptr, nullptr, 0),
                 "query");
}

void PostgresConnection::execute(std::string_view statement) {
  // PQexecParams uses the extended protocol: one statement, no parameters, never split on ';'.
  collect(
      PQexecParams(conn_, std::string(statement).c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0),
      "schema statement");
}

}  // namespace velmora::highscore
