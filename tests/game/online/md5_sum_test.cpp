// Md5Sum: the RFC 1321 test suite, the upload's score_try text and UTF-8 input.
#include <gtest/gtest.h>

#include <string>

#include "game/controller/game_controller.hpp"

namespace velmora::game {
namespace {

TEST(Md5SumTest, Rfc1321SuiteAndGameTexts) {
  struct Case {
    std::string text;
    std::string digest;
  };
  const Case cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
      // The upload's hash2 for a score of 12 on the 7th try.
      {"12_7", "8fd9183d5d8460e52883ee8225f619c1"},
      // Text is digested as its UTF-8 bytes.
      {"\xC3\xA4", "8419b71c87a225a2c70b50486fbee545"},
  };
  GameController controller;
  for (const Case& c : cases) EXPECT_EQ(controller.Md5Sum(c.text), c.digest) << c.text;
}

}  // namespace
}  // namespace velmora::game
