// The service cases against the embedded SQLite store.
#include "service_cases.hpp"

namespace velmora::highscore::testing {

INSTANTIATE_TEST_SUITE_P(Sqlite, HighscoreService, ::testing::Values(Backend::Sqlite),
                         ::testing::PrintToStringParamName());

}  // namespace velmora::highscore::testing
