#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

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

}  // namespace velmora::highscore::testing
