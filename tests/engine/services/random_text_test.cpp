/*
 * Checks the random source, the rounding, the text helpers and the device identifier against fixed
 * expectations. Each random test seeds its own generators, so a run draws the same values every
 * time and a failure can be repeated. The identifier test makes its input files in the temp folder
 * and removes them at the end.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/services/random.hpp"
#include "engine/services/system.hpp"
#include "platform/text.hpp"

namespace velmora::engine {
namespace {

TEST(Random, IntegerDrawsStayInHalfOpenRangeAndReachBothEnds) {
  Random r(42);
  struct Case {
    int a, b;
  };
  for (Case c : {Case{0, 10}, Case{-1, 2}, Case{-5, 5}, Case{8, 9}}) {
    bool low = false, high = false;
    for (int i = 0; i < 2000; ++i) {
      int v = r.range(c.a, c.b);
      ASSERT_GE(v, c.a);
      ASSERT_LT(v, c.b);
      low |= v == c.a;
      high |= v == c.b - 1;
    }
    // The case {8, 9} holds one value, so a draw of 8 sets both flags, since 9 - 1 is 8.
    EXPECT_TRUE(low && high) << c.a << ".." << c.b;
  }
  // An empty or reversed range gives back its first bound.
  EXPECT_EQ(r.range(8, 8), 8);
  EXPECT_EQ(r.range(5, 3), 5);
}

TEST(Random, FloatDrawsStayInClosedRange) {
  Random r(7);
  for (int i = 0; i < 5000; ++i) {
    // Unlike the integer overload, the float one may return its upper bound.
    float v = r.range(0.5f, 3.0f);
    ASSERT_GE(v, 0.5f);
    ASSERT_LE(v, 3.0f);
  }
  EXPECT_EQ(r.range(2.0f, 2.0f), 2.0f);
}

TEST(Random, TheSameSeedGivesTheSameSequence) {
  Random a(99), b(99), c(100);
  bool differs = false;
  for (int i = 0; i < 100; ++i) {
    int x = a.range(0, 1000);
    EXPECT_EQ(x, b.range(0, 1000));
    // One differing draw is enough, as two seeds may agree on single values.
    differs |= x != c.range(0, 1000);
  }
  EXPECT_TRUE(differs);
}

TEST(RoundHalfEven, ExactHalvesGoToTheEvenNeighbour) {
  struct Case {
    float in;
    int out;
  };
  const Case cases[] = {{2.5f, 2},   {3.5f, 4}, {0.5f, 0},  {1.5f, 2},  {-0.5f, 0},  {-1.5f, -2},
                        {-2.5f, -2}, {6.2f, 6}, {2.49f, 2}, {2.51f, 3}, {-3.7f, -4}, {7.0f, 7}};
  for (auto c : cases) EXPECT_EQ(roundHalfEven(c.in), c.out) << c.in;
}

TEST(Text, Md5MatchesKnownDigests) {
  EXPECT_EQ(platform::text::md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(platform::text::md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(platform::text::md5Hex("message digest"), "f96b697d7cb7938d525a2f31aaf161d0");
}

TEST(Text, PercentEncodingKeepsOnlyUnreservedCharacters) {
  EXPECT_EQ(platform::text::percentEncode("Ann Lee&x=1+2"), "Ann%20Lee%26x%3D1%2B2");
  EXPECT_EQ(platform::text::percentEncode("a-b.c_d~e"), "a-b.c_d~e");
  // The two UTF-8 bytes of the letter are escaped one by one, C3 then A4.
  EXPECT_EQ(platform::text::percentEncode("J\xC3\xA4rvi"), "J%C3%A4rvi");
}

TEST(DeviceIdentifier, UsesAWellFormedMachineIdElseARandomOne) {
  auto dir = std::filesystem::temp_directory_path();
  auto good = (dir / "velmora-machine-id-good").string();
  auto bad = (dir / "velmora-machine-id-bad").string();
  // The temporary stream closes at the end of the statement, so the text is on file before it is
  // read.
  std::ofstream(good) << "0123456789abcdef0123456789abcdef\n";
  std::ofstream(bad) << "not-an-id\n";
  EXPECT_EQ(readDeviceIdentifier(good), "0123456789abcdef0123456789abcdef");
  for (const auto& path : {bad, (dir / "velmora-no-such-file").string()}) {
    std::string id = readDeviceIdentifier(path);
    EXPECT_EQ(id.size(), 32u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
  }
  std::filesystem::remove(good);
  std::filesystem::remove(bad);
}

}  // namespace
}  // namespace velmora::engine
