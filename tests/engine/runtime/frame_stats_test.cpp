// Frame-time statistics: percentiles within the 1% bucket width, the exact longest duration, and
// bounded memory whatever the count.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/runtime/frame_stats.hpp"

namespace velmora::engine {
namespace {

struct QuantileCase {
  std::string name;
  std::vector<double> seconds;  // added in this order
  double q;
  double expected;  // the exact order statistic
};

class FrameStatsQuantiles : public testing::TestWithParam<QuantileCase> {};

TEST_P(FrameStatsQuantiles, LieWithinOnePercentOfTheExactValue) {
  const QuantileCase& c = GetParam();
  FrameTimeStats stats;
  for (double s : c.seconds) stats.add(s);
  EXPECT_EQ(stats.count(), c.seconds.size());
  const double got = stats.quantile(c.q);
  EXPECT_GE(got, c.expected * 0.999);
  EXPECT_LE(got, c.expected * 1.0101);
}

std::vector<double> ramp(int n, double step) {
  std::vector<double> v;
  for (int i = n; i >= 1; --i) v.push_back(i * step);  // descending: order of adding is irrelevant
  return v;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FrameStatsQuantiles,
    testing::Values(QuantileCase{"SingleFrameIsEveryQuantile", {0.004}, 0.5, 0.004},
                    QuantileCase{"MedianOfOddCount", {0.003, 0.001, 0.002}, 0.5, 0.002},
                    QuantileCase{"MedianOfEvenCountIsTheLowerMiddle", {1e-3, 2e-3, 3e-3, 4e-3}, 0.5,
                                 2e-3},
                    QuantileCase{"P90OfAThousandMicroseconds", ramp(1000, 1e-6), 0.9, 900e-6},
                    QuantileCase{"P99OfAThousandMicroseconds", ramp(1000, 1e-6), 0.99, 990e-6},
                    QuantileCase{"OneLongFrameIsTheMaxNotTheP99", [] {
                                   std::vector<double> v(999, 50e-6);
                                   v.push_back(0.25);
                                   return v;
                                 }(),
                                 0.99, 50e-6},
                    QuantileCase{"TopQuantileIsTheExactMax", {1e-3, 0.123456}, 1.0, 0.123456}),
    [](const testing::TestParamInfo<QuantileCase>& info) { return info.param.name; });

TEST(FrameStats, KeepsTheExactMaxAndForgetsOnReset) {
  FrameTimeStats stats;
  EXPECT_EQ(stats.quantile(0.5), 0.0);
  stats.add(-1);  // a clock that stepped back counts as 0
  stats.add(0.0421);
  stats.add(1e-9);  // below the smallest bucket
  stats.add(500);   // above the largest
  EXPECT_EQ(stats.max(), 500);
  EXPECT_EQ(stats.quantile(1.0), 500);
  FrameTimeSummary s = stats.summary();
  EXPECT_EQ(s.count, 4u);
  EXPECT_NEAR(s.p90, 500e3, 1e-6);  // milliseconds
  EXPECT_LE(s.median, 1.1e-4);
  stats.reset();
  EXPECT_EQ(stats.count(), 0u);
  EXPECT_EQ(stats.max(), 0.0);
}

}  // namespace
}  // namespace velmora::engine
