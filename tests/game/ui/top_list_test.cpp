// The top-list reply format: what parses, and every way a reply is refused (then the list counts
// as offline).
#include <gtest/gtest.h>

#include <string>

#include "game/online/top_list.hpp"

namespace velmora::game {
namespace {

// The number at the front is the rank, the one at the end the score, and what lies between is the
// name: "2 Mika Lee 41" gives 2, "Mika Lee" and 41. The own line is kept out of top, so four lines
// give three entries.
TEST(TopListTest, ListAndOwnLine) {
  const auto list = parseTopList("1 Ann 48\n2 Mika Lee 41\n3 anonymous 7\nown 14 Bob 2\n");
  ASSERT_TRUE(list);
  ASSERT_EQ(list->top.size(), 3u);
  EXPECT_EQ(list->top[1], (TopEntry{2, "Mika Lee", 41}));  // a name may hold spaces
  ASSERT_TRUE(list->own);
  EXPECT_EQ(*list->own, (TopEntry{14, "Bob", 2}));
  const auto empty = parseTopList("");
  ASSERT_TRUE(empty);  // a world nobody has played yet
  EXPECT_TRUE(empty->top.empty());
  EXPECT_FALSE(empty->own);
}

// One bad reply. The name ends up in the test's name, so it must be unique in the suite and hold
// only characters GoogleTest accepts there.
struct Refused {
  const char* name;
  std::string body;
};

class TopListRefusedTest : public ::testing::TestWithParam<Refused> {};

// One bad line refuses the whole reply: TwoOwnLines starts with a line that would pass alone.
TEST_P(TopListRefusedTest, IsNoList) { EXPECT_FALSE(parseTopList(GetParam().body)) << GetParam().body; }

// CutOff still ends in rank, name and number, so only the missing line end shows that "4" may be
// part of a longer score. The number in HugeNumber does not fit in 32 bits.
INSTANTIATE_TEST_SUITE_P(
    Replies, TopListRefusedTest,
    ::testing::Values(Refused{"HtmlPage", "<html><body>Bad gateway</body></html>\n"},
                      Refused{"CutOff", "1 Ann 48\n2 Mika 4"},
                      Refused{"NoName", "1  48\n"},
                      Refused{"NoScore", "1 Ann\n"},
                      Refused{"SignedScore", "1 Ann -48\n"},
                      Refused{"LeadingZeroRank", "01 Ann 48\n"},
                      Refused{"RankZero", "0 Ann 48\n"},
                      Refused{"RanksGoingBack", "2 Ann 48\n1 Mika 41\n"},
                      Refused{"LineAfterOwn", "own 3 Ann 48\n1 Mika 41\n"},
                      Refused{"TwoOwnLines", "own 3 Ann 48\nown 4 Bob 2\n"},
                      Refused{"ControlByteInName", std::string("1 A\x01nn 48\n")},
                      Refused{"HugeNumber", "1 Ann 123456789012\n"}),
    [](const ::testing::TestParamInfo<Refused>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velmora::game
