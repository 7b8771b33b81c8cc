// The service cases against a real PostgreSQL server, started by postgres-fixture.sh on
// loopback; skipped with the reason when no PostgreSQL server is installed.
#include "service_cases.hpp"

namespace velmora::highscore::testing {

INSTANTIATE_TEST_SUITE_P(Postgres, HighscoreService, ::testing::Values(Backend::Postgres),
                         ::testing::PrintToStringParamName());

// What only a database server does: drop the service's connections.
class PostgresHighscoreService : public HighscoreService {};

TEST_P(PostgresHighscoreService, ServesOnAfterTheServerDropsItsConnections) {
  const auto a = installationHash(1);
  ASSERT_EQ(upload("bob", "100", a, "10", "1").body, "stored: new best 10\n");
  ASSERT_EQ(top("100", a), "1 bob 10\n1 bob 10\n");
  location_->dropConnections();
  EXPECT_EQ(top("100", a), "1 bob 10\n1 bob 10\n");
  location_->dropConnections();
  EXPECT_EQ(upload("bob", "100", a, "20", "2").body, "stored: new best 20\n");
  EXPECT_EQ(find("bob"), "taken\n");
}

INSTANTIATE_TEST_SUITE_P(Postgres, PostgresHighscoreService, ::testing::Values(Backend::Postgres),
                         ::testing::PrintToStringParamName());

INSTANTIATE_TEST_SUITE_P(PostgresNames, ScriptedExchange,
                         ::testing::Combine(::testing::Values(Backend::Postgres),
                                            ::testing::ValuesIn(nameScripts())),
                         scriptCaseName);
INSTANTIATE_TEST_SUITE_P(PostgresForged, ScriptedExchange,
                         ::testing::Combine(::testing::Values(Backend::Postgres),
                                            ::testing::ValuesIn(forgedUploads())),
                         scriptCaseName);

}  // namespace velmora::highscore::testing
