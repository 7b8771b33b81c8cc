/*
 * Feeds literal text to the functions that check and normalise request fields and client
 * addresses, without a server or a store, and compares exact results. Several tests walk a table
 * of accepted and refused spellings, streaming the input into the failure message so that a
 * failing row can be told from its neighbours. The tests share no state and can run in any order.
 */
#include "validation.hpp"

#include <gtest/gtest.h>

#include "client_address.hpp"
#include "limits.hpp"

namespace velmora::highscore {
namespace {

TEST(Md5, MatchesTheReferenceDigests) {
  EXPECT_EQ(md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(md5Hex("message digest"), "f96b697d7cb7938d525a2f31aaf161d0");
  // This fixes the layout of the hashed text as well as the digest: score, underscore, tries, all
  // in plain decimal. Another separator or order would give a different hash2.
  EXPECT_EQ(md5Hex("12_7"),
            "8fd9183d5d8460e52883ee8225f619c1");  // the game's hash2 for a score of 12 on try 7
}

// Each refused row breaks one rule: uppercase letters, 31 characters, 33 characters, a letter past
// f, empty text, and a space within an otherwise correct length of 32.
TEST(InstallationHash, AcceptsOnlyThirtyTwoLowercaseHexDigits) {
  struct Case {
    const char* text;
    bool valid;
  };
  for (const Case& c : {Case{"0123456789abcdef0123456789abcdef", true},
                        Case{"0123456789ABCDEF0123456789abcdef", false},
                        Case{"0123456789abcdef0123456789abcde", false},
                        Case{"0123456789abcdef0123456789abcdef0", false},
                        Case{"0123456789abcdeg0123456789abcdef", false}, Case{"", false},
                        Case{"0123456789abcdef 123456789abcdef", false}}) {
    EXPECT_EQ(isInstallationHash(c.text), c.valid) << c.text;
  }
}

// The limit is inclusive, so 1000 passes and 1001 fails. Each value has one spelling: signs,
// leading zeros, spaces and exponents are refused. Nineteen nines overflow a signed 64-bit integer
// but fit an unsigned one, and twenty nines overflow both.
TEST(BoundedDecimal, TakesOnlyThePlainSpelling) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> value;
  };
  for (const Case& c :
       {Case{"0", 0}, Case{"7", 7}, Case{"1000", 1000}, Case{"1001", std::nullopt},
        Case{"", std::nullopt}, Case{"-1", std::nullopt}, Case{"+1", std::nullopt},
        Case{"01", std::nullopt}, Case{"00", std::nullopt}, Case{"1 ", std::nullopt},
        Case{"1e2", std::nullopt}, Case{"9999999999999999999", std::nullopt},
        Case{"99999999999999999999", std::nullopt}}) {
    EXPECT_EQ(parseBoundedDecimal(c.text, 1000), c.value) << c.text;
  }
  // With the largest possible limit, the overflow guard must still let the limit itself through.
  EXPECT_EQ(parseBoundedDecimal("9223372036854775807", INT64_MAX), INT64_MAX);
}

TEST(World, IsOneOfTheFiveWorldIndexes) {
  for (int world : kWorlds) EXPECT_EQ(parseWorld(std::to_string(world)), world);
  for (const char* bad : {"0", "1", "150", "600", "0100", "-100", "", "100 "}) {
    EXPECT_EQ(parseWorld(bad), std::nullopt) << bad;
  }
}

// The display form is trimmed but keeps its case, while the key also folds ASCII letters. Blank
// names are no problem and give two empty strings. The reserved word is found in any case and with
// spaces around it.
TEST(PlayerNameCheck, TrimsFoldsAndRefuses) {
  struct Case {
    std::string raw;
    NameProblem problem;
    std::string display;
    std::string key;
  };
  // The name with a NUL inside is built with an explicit length, because a plain literal would end
  // at the NUL and test only "a".
  const std::vector<Case> cases{
      {"Bob", NameProblem::None, "Bob", "bob"},
      {"  Bob Lee \t", NameProblem::None, "Bob Lee", "bob lee"},
      {"", NameProblem::None, "", ""},
      {"   ", NameProblem::None, "", ""},
      {"Ärger", NameProblem::None, "Ärger", "Ärger"},  // only ASCII letters fold
      {std::string(20, 'x'), NameProblem::None, std::string(20, 'x'), std::string(20, 'x')},
      {"日本語の名前", NameProblem::None, "日本語の名前", "日本語の名前"},
      {std::string(21, 'x'), NameProblem::Invalid, "", ""},
      {"ÄÖÜäöüßéèêëàâîïôûçñ€x", NameProblem::Invalid, "", ""},
      {"a\tb", NameProblem::Invalid, "", ""},
      {std::string("a\0b", 3), NameProblem::Invalid, "", ""},
      {"a\x7f", NameProblem::Invalid, "", ""},
      {"a\xc2\x85", NameProblem::Invalid, "", ""},         // NEL, a C1 control
      {"\xc0\xaf", NameProblem::Invalid, "", ""},          // overlong '/'
      {"\xed\xa0\x80", NameProblem::Invalid, "", ""},      // surrogate
      {"\xf4\x90\x80\x80", NameProblem::Invalid, "", ""},  // beyond U+10FFFF
      {"ab\xe2\x82", NameProblem::Invalid, "", ""},        // truncated
      {"a\u202Eb", NameProblem::Invalid, "", ""},
      {"\u200Bbob", NameProblem::Invalid, "", ""},
      {"anonymous", NameProblem::Reserved, "anonymous", "anonymous"},
      {" AnonYmous ", NameProblem::Reserved, "AnonYmous", "anonymous"},
  };
  for (const Case& c : cases) {
    const NameCheck check = checkPlayerName(c.raw);
    EXPECT_EQ(check.problem, c.problem) << c.raw;
    // The name is compared only when it is usable; a reserved one still carries its display and
    // key.
    if (c.problem != NameProblem::Invalid) {
      EXPECT_EQ(check.name.display, c.display) << c.raw;
      EXPECT_EQ(check.name.key, c.key) << c.raw;
    }
  }
}

TEST(ClientAddress, KeysIpv6ByItsSlash64AndTrustsTheProxyOnlyWhenTold) {
  EXPECT_EQ(addressKey("203.0.113.9"), "203.0.113.9");
  // An IPv4 address mapped into IPv6 must share the key of its plain form, or one client would
  // count as two.
  EXPECT_EQ(addressKey("::ffff:203.0.113.9"), "203.0.113.9");
  EXPECT_EQ(addressKey("2001:db8:1:2:3:4:5:6"), "2001:db8:1:2::/64");
  EXPECT_EQ(addressKey("2001:db8:1:2:ffff::1"), "2001:db8:1:2::/64");
  EXPECT_EQ(clientAddress("10.0.0.1", "198.51.100.7, 203.0.113.9", false), "10.0.0.1");
  // The last entry of the list is taken, since each proxy appends the peer it saw, while earlier
  // entries can come from the client itself.
  EXPECT_EQ(clientAddress("10.0.0.1", "198.51.100.7, 203.0.113.9", true), "203.0.113.9");
  EXPECT_EQ(clientAddress("10.0.0.1", "", true), "10.0.0.1");
}

}  // namespace
}  // namespace velmora::highscore
