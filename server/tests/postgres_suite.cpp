// The service cases against a real PostgreSQL server, started by postgres-fixture.sh on
// loopback; skipped with the reason when no PostgreSQL server is installed.
#include "service_cases.hpp"

namespace velmora::highscore::testing {

INSTANTIATE_TEST_SUITE_P(Postgres, HighscoreService, ::testing::Values(Backend::Postgres));

}  // namespace velmora::highscore::testing
