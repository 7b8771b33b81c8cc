#pragma once

#include <array>
#include <string>

#include "store.hpp"

struct pg_conn;
struct pg_result;

namespace velmora::highscore {

// A connection to a PostgreSQL server shared by any number of service processes. Statements are
// prepared on the server on first use and run with parameters sent apart from the statement.
class PostgresConnection final : public Connection {
 public:
  // `url` may carry a password: it is passed to libpq and never written anywhere.
  explicit PostgresConnection(const std::string& url);
  ~PostgresConnection() override;
  PostgresConnection(const PostgresConnection&) = delete;
  PostgresConnection& operator=(const PostgresConnection&) = delete;

  std::vector<Row> run(Query query, std::initializer_list<Param> params) override;
  void execute(std::string_view statement) override;
  bool healthy() const override;

 private:
  std::vector<Row> collect(pg_result* result, std::string_view what);

  pg_conn* conn_ = nullptr;
  std::array<bool, static_cast<std::size_t>(Query::Count)> prepared_{};
};

}  // namespace velmora::highscore
