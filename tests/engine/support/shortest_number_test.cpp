// The text of numbers in reports, recordings and the store must be the same in the browser build,
// whose standard library lacks floating-point to_chars: its fallback against the standard one.

#include "engine/support/shortest_number.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace velmora::engine {
namespace {

std::string standard(float v) {
  char buf[64];
  // ec is left unread: the shortest text of a float or double is at most 24 characters, so 64 hold
  // it.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, end);
}
std::string standard(double v) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, end);
}
// A float arrives widened to double, which is exact, so asFloat must say which precision counts:
// 0.1f needs 0.10000000149011612 as a double but only 0.1 as a float. A null result becomes a text
// no number has, so the comparison fails readably.
std::string fallback(double v, bool asFloat) {
  char buf[64];
  char* end = writeShortestByPrecision(buf, buf + sizeof buf, v, asFloat);
  return end ? std::string(buf, end) : "<none>";
}

TEST(ShortestNumberTest, FallbackWritesWhatToCharsWritesForFloats) {
  const float table[] = {0.0f, -0.0f, 1.0f, -9.8f, 0.1f, 1.0f / 60.0f, 100000.0f, 1e20f, 1.5e-7f,
                         123456789.0f, 3.4028235e38f, 1e-45f, 0.3333333f, 250.5f, 7e6f, 1e7f,
                         std::numeric_limits<float>::min(), 16777216.0f, 0.000123f};
  for (float v : table) EXPECT_EQ(fallback(v, true), standard(v)) << standard(v);
  std::mt19937 gen(42);
  std::uniform_int_distribution<std::uint32_t> bits;
  // Random bit patterns reach the whole range of exponents, which values drawn evenly from a range
  // would hardly touch; infinities and NaNs are skipped.
  for (int i = 0; i < 20000; ++i) {
    std::uint32_t b = bits(gen);
    float v;
    std::memcpy(&v, &b, sizeof v);
    if (!std::isfinite(v)) continue;
    ASSERT_EQ(fallback(v, true), standard(v)) << "bits " << b;
  }
  // Few random patterns fall among everyday sizes, so a second pass draws evenly from -2000 to
  // 2000.
  std::uniform_real_distribution<float> game(-2000.0f, 2000.0f);
  for (int i = 0; i < 20000; ++i) {
    const float v = game(gen);
    ASSERT_EQ(fallback(v, true), standard(v));
  }
}

TEST(ShortestNumberTest, FallbackWritesWhatToCharsWritesForDoubles) {
  const double table[] = {0.0, 1.0, -9.8, 0.1, 1.0 / 3.0, 1e100, 5e-324, 123456789012345678.0,
                          1e21, 1e22, 0.000001, 2.5};
  for (double v : table) EXPECT_EQ(fallback(v, false), standard(v)) << standard(v);
  std::mt19937_64 gen(7);
  for (int i = 0; i < 20000; ++i) {
    std::uint64_t b = gen();
    double v;
    std::memcpy(&v, &b, sizeof v);
    if (!std::isfinite(v)) continue;
    ASSERT_EQ(fallback(v, false), standard(v)) << "bits " << b;
  }
}

TEST(ShortestNumberTest, WritesNothingWhenTheTextDoesNotFit) {
  char buf[4];
  // 123.25 takes six characters and the buffer has four, so both writers must return null rather
  // than a cut number.
  EXPECT_EQ(writeShortestByPrecision(buf, buf + sizeof buf, 123.25, false), nullptr);
  EXPECT_EQ(writeShortest(buf, buf + sizeof buf, 123.25), nullptr);
}

TEST(ShortestNumberTest, ReadsBackWholeNumbersOnly) {
  double v = 0;
  const std::string good = "-9.8";
  EXPECT_TRUE(readDouble(good.data(), good.data() + good.size(), v));
  EXPECT_DOUBLE_EQ(v, -9.8);
  // The whole range must be one number: empty text, a trailing letter and a leading space are each
  // refused.
  for (std::string bad : {"", "9.8x", " 1", "abc"})
    EXPECT_FALSE(readDouble(bad.data(), bad.data() + bad.size(), v)) << bad;
}

}  // namespace
}  // namespace velmora::engine
