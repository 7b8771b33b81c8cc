// The service cases against the embedded SQLite store.
#include "service_cases.hpp"

namespace velmora::highscore::testing {

INSTANTIATE_TEST_SUITE_P(Sqlite, HighscoreService, ::testing::Values(Backend::Sqlite),
                         ::testing::PrintToStringParamName());

// Combine pairs the single backend with every script in the list, so each script runs as a
// separate test with its own name. That name comes from the script alone, so two scripts in one
// list must not share one.
INSTANTIATE_TEST_SUITE_P(SqliteNames, ScriptedExchange,
                         ::testing::Combine(::testing::Values(Backend::Sqlite),
                                            ::testing::ValuesIn(nameScripts())),
                         scriptCaseName);
INSTANTIATE_TEST_SUITE_P(SqliteForged, ScriptedExchange,
                         ::testing::Combine(::testing::Values(Backend::Sqlite),
                                            ::testing::ValuesIn(forgedUploads())),
                         scriptCaseName);

}  // namespace velmora::highscore::testing
