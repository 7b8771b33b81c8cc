#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "test_support.hpp"

namespace velmora::highscore::testing {

// A running service over a fresh store of the backend the suite runs with.
class HighscoreService : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Limits high enough that no other case meets them.
  static ServiceOptions roomyLimits();
  // (Re)starts the service over this test's store with `options` and the test's clock.
  void start(ServiceOptions options);

  Reply upload(std::string_view name, std::string_view world, std::string_view hash,
               std::string_view score, std::string_view tries) const;
  // The body of a top-list download, which must answer 200.
  std::string top(std::string_view world, std::string_view hash) const;
  // The body of a name lookup, which must answer 200.
  std::string find(std::string_view name) const;

  ManualClock clock_;
  std::unique_ptr<StoreLocation> location_;
  std::unique_ptr<RunningService> service_;
};

// One step of a scripted exchange with the service, by installation number (0: none).
struct Step {
  enum Kind { Lookup, Upload, Advance, Top } kind;
  int who = 0;
  const char* name = "";
  const char* score = "";
  const char* tries = "";
  int seconds = 0;          // Advance: how far the clock moves
  const char* expect = "";  // the reply body; for Top the list of world 100
};

// A named exchange, run on a fresh service and store with a clock moved by hand.
struct Script {
  const char* name;
  std::vector<Step> steps;
};

void PrintTo(const Script& script, std::ostream* out);

// Lookups that reserve, owners welcomed back, registration renaming the board entry.
std::vector<Script> nameScripts();
// Uploads made by hand that no run can produce, and the edges of what a run can.
std::vector<Script> forgedUploads();
// The test name of one case: the script's name.
std::string scriptCaseName(const ::testing::TestParamInfo<std::tuple<Backend, Script>>& info);

class ScriptedExchange : public ::testing::TestWithParam<std::tuple<Backend, Script>> {};

}  // namespace velmora::highscore::testing
