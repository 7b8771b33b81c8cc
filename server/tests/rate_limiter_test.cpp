#include "rate_limiter.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace velmora::highscore {
namespace {

struct HandClock {
  std::shared_ptr<std::atomic<std::int64_t>> ms = std::make_shared<std::atomic<std::int64_t>>(0);
  SteadyClock clock() const {
    return [ms = ms] {
      return std::chrono::steady_clock::time_point(std::chrono::milliseconds(ms->load()));
    };
  }
  void advance(std::int64_t by) { ms->fetch_add(by); }
};

TEST(RateLimiter, AdmitsTheBurstThenOneTokenPerInterval) {
  HandClock time;
  RateLimiter limiter({30, 10}, 1000, time.clock());  // one token every 2 s
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(limiter.take("a").admitted) << i;
  const auto refused = limiter.take("a");
  EXPECT_FALSE(refused.admitted);
  EXPECT_EQ(refused.retryAfterSeconds, 2);
  EXPECT_TRUE(limiter.take("b").admitted);  // keys are apart

  time.advance(1500);
  const auto stillRefused = limiter.take("a");
  EXPECT_FALSE(stillRefused.admitted);
  EXPECT_EQ(stillRefused.retryAfterSeconds, 1);  // half a second left, rounded up
  time.advance(500);
  EXPECT_TRUE(limiter.take("a").admitted);
  EXPECT_FALSE(limiter.take("a").admitted);

  time.advance(3'600'000);  // refills up to the burst, no further
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(limiter.take("a").admitted) << i;
  EXPECT_FALSE(limiter.take("a").admitted);
}

TEST(RateLimiter, ZeroRateAdmitsEverything) {
  HandClock time;
  RateLimiter limiter({0, 0}, 10, time.clock());
  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(limiter.take("a").admitted);
}

TEST(RateLimiter, StaysBoundedUnderManyKeys) {
  HandClock time;
  constexpr std::size_t kMaxKeys = 64;
  RateLimiter limiter({60, 2}, kMaxKeys, time.clock());
  for (int i = 0; i < 10'000; ++i) {
    ASSERT_TRUE(limiter.take("k" + std::to_string(i)).admitted);
    ASSERT_LE(limiter.keyCount(), kMaxKeys);
    if (i % 100 == 0) time.advance(50);
  }
  // Keys that have refilled are forgotten; a key seen again starts with a full bucket.
  time.advance(10'000);
  EXPECT_TRUE(limiter.take("k0").admitted);
  EXPECT_TRUE(limiter.take("k0").admitted);
  EXPECT_FALSE(limiter.take("k0").admitted);
}

}  // namespace
}  // namespace velmora::highscore
