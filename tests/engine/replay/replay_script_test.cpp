// Reading replay files: what a good file gives, and the one line that names what is wrong with a
// bad one.
#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "engine/replay/replay_script.hpp"
#include "support/case_names.hpp"

namespace velmora::engine {
namespace {

using platform::Key;
using platform::TouchPhase;

// Unwraps a reader result. A refused file is reported through ADD_FAILURE, which does not end the
// test, and an empty script is handed back so that later checks still have something to read. The
// reference can point into result, so the variant has to stay alive in the test.
const ReplayScript& script(const std::variant<ReplayScript, ReplayError>& result) {
  if (const auto* error = std::get_if<ReplayError>(&result)) ADD_FAILURE() << error->text();
  static const ReplayScript kEmpty;
  const auto* s = std::get_if<ReplayScript>(&result);
  return s ? *s : kEmpty;
}

// Eleven lines: the header, nine events and the end line. Several events may share a frame, as
// frames 3 to 6 do here, and they keep the order of the file.
TEST(ReplayScript, ReadsEveryKindOfEvent) {
  auto result = readReplayScript(
      "{\"replay\": 1, \"seed\": 18446744073709551615, \"frameTime\": 0.02, \"width\": 800, "
      "\"height\": 600, \"version\": \"0.1.0\", \"autoplay\": true}\n"
      "{\"frame\": 3, \"touch\": 2, \"phase\": \"began\", \"x\": 640, \"y\": 360.25}\n"
      "{\"frame\": 3, \"touch\": 2, \"phase\": \"ended\", \"x\": -1.5, \"y\": 0}\n"
      "{\"frame\": 4, \"key\": \"space\", \"down\": true}\n"
      "{\"frame\": 4, \"key\": \"1\", \"down\": false}\n"
      "{\"frame\": 5, \"text\": \"Ann \\u00e9\"}\n"
      "{\"frame\": 5, \"backspace\": 2}\n"
      "{\"frame\": 6, \"focus\": false}\n"
      "{\"frame\": 6, \"width\": 1024, \"height\": 768}\n"
      "{\"frame\": 7, \"quit\": true}\n"
      "{\"frame\": 9, \"end\": true}\n");
  const ReplayScript& s = script(result);
  // The largest 64-bit unsigned value. Passing it through a double would round it up to 2^64, so
  // the seed has to be read as an integer.
  EXPECT_EQ(s.header.seed, 18446744073709551615ull);
  EXPECT_EQ(s.header.frameTime, 0.02f);
  EXPECT_EQ(s.header.width, 800);
  EXPECT_EQ(s.header.height, 600);
  EXPECT_EQ(s.header.version, "0.1.0");
  EXPECT_TRUE(s.header.autoplay);
  EXPECT_EQ(s.endFrame, 9u);
  // The end line is not among the events; its frame goes to endFrame. A wrong size ends the test,
  // as the list is indexed below.
  ASSERT_EQ(s.events.size(), 9u);
  using K = ReplayEvent::Kind;
  EXPECT_EQ(s.events[0].kind, K::Touch);
  EXPECT_EQ(s.events[0].frame, 3u);
  EXPECT_EQ(s.events[0].touch.fingerId, 2);
  EXPECT_EQ(s.events[0].touch.phase, TouchPhase::Began);
  EXPECT_EQ(s.events[0].touch.position.x, 640.0f);
  EXPECT_EQ(s.events[0].touch.position.y, 360.25f);
  EXPECT_EQ(s.events[1].touch.phase, TouchPhase::Ended);
  EXPECT_EQ(s.events[1].touch.position.x, -1.5f);
  EXPECT_EQ(s.events[2].kind, K::Key);
  EXPECT_EQ(s.events[2].key, Key::Space);
  EXPECT_TRUE(s.events[2].down);
  EXPECT_EQ(s.events[3].key, Key::Num1);
  EXPECT_FALSE(s.events[3].down);
  EXPECT_EQ(s.events[4].kind, K::Text);
  EXPECT_EQ(s.events[4].text, "Ann \xc3\xa9");
  EXPECT_EQ(s.events[5].kind, K::Backspace);
  EXPECT_EQ(s.events[5].count, 2);
  EXPECT_EQ(s.events[6].kind, K::Focus);
  // A focus event carries its true or false in down, the field key events use for press and
  // release.
  EXPECT_FALSE(s.events[6].down);
  EXPECT_EQ(s.events[7].kind, K::Resize);
  EXPECT_EQ(s.events[7].width, 1024);
  EXPECT_EQ(s.events[7].height, 768);
  EXPECT_EQ(s.events[8].kind, K::Quit);
}

// The jump from frame 10 to 40 is allowed, the last line needs no line end, and a missing end line
// is no error. The note field is accepted, while a name such as "now" is refused in the table of
// bad files.
TEST(ReplayScript, HandWrittenFilesMayBeShortAndAnnotated) {
  // A header with nothing but the format, blank lines, notes and Windows line ends.
  auto result = readReplayScript(
      "{\"replay\": 1}\r\n"
      "\r\n"
      "   \n"
      "{\"frame\": 10, \"touch\": 0, \"phase\": \"began\", \"x\": 1, \"y\": 2, \"note\": "
      "\"tap\"}\r\n"
      "{\"frame\": 40, \"touch\": 0, \"phase\": \"ended\", \"x\": 1, \"y\": 2}");
  const ReplayScript& s = script(result);
  EXPECT_FALSE(s.header.seed);
  EXPECT_FALSE(s.header.frameTime);
  EXPECT_FALSE(s.header.width);
  EXPECT_FALSE(s.endFrame);
  ASSERT_EQ(s.events.size(), 2u);
  EXPECT_EQ(s.events[1].frame, 40u);
}

TEST(ReplayScript, WritesWhatItReads) {
  ReplayHeader header;
  header.seed = 42;
  header.frameTime = 1.0f / 60.0f;
  header.width = 1280;
  header.height = 720;
  header.version = "0.1.0 \"beta\"";
  std::string text;
  appendHeaderLine(text, header);
  // The kind is left at its default, a touch. The object is changed and appended again below, so
  // finger 7 and its position carry over.
  ReplayEvent touch;
  touch.frame = 2;
  touch.touch = {7, TouchPhase::Began, {853.3333f, 1.0f / 3.0f}};
  appendEventLine(text, touch);
  touch.frame = 3;
  // Cancelling is valid here because finger 7 began on the line before; the reader refuses an end
  // or cancel for a finger that is not down.
  touch.touch.phase = TouchPhase::Cancelled;
  appendEventLine(text, touch);
  ReplayEvent typed;
  typed.kind = ReplayEvent::Kind::Text;
  typed.frame = 3;
  typed.text = "line\n\"quoted\"\t\x01 \xff";  // a control byte and a byte that is not UTF-8
  appendEventLine(text, typed);
  appendEndLine(text, 4);
  // The eight digits of the frame time are enough to get the same float back, and autoplay, which
  // was not set, is left out of the line.
  EXPECT_EQ(text.substr(0, text.find('\n')),
            "{\"replay\": 1, \"seed\": 42, \"frameTime\": 0.016666668, \"width\": 1280, "
            "\"height\": 720, \"version\": \"0.1.0 \\\"beta\\\"\"}");

  auto result = readReplayScript(text);
  const ReplayScript& s = script(result);
  EXPECT_EQ(s.header.seed, 42u);
  EXPECT_EQ(s.header.frameTime, 1.0f / 60.0f);
  EXPECT_EQ(s.header.version, header.version);
  ASSERT_EQ(s.events.size(), 3u);
  // Positions come back bit for bit.
  EXPECT_EQ(s.events[0].touch.position.x, 853.3333f);
  EXPECT_EQ(s.events[0].touch.position.y, 1.0f / 3.0f);
  EXPECT_EQ(s.events[1].touch.phase, TouchPhase::Cancelled);
  // The byte ff comes back as ef bf bd, the UTF-8 form of the replacement character U+FFFD. The
  // writer has to replace it, since the reader refuses ill-formed UTF-8. The line break survives
  // because it is escaped, which also keeps the event on one line.
  EXPECT_EQ(s.events[2].text, "line\n\"quoted\"\t\x01 \xef\xbf\xbd");
  EXPECT_EQ(s.endFrame, 4u);
}

TEST(ReplayScript, NamesEveryKeyAndPhase) {
  // Walks the enum by value up to Backspace, so it relies on the values having no gaps, and a key
  // placed after Backspace would not be covered.
  for (int k = 0; k <= static_cast<int>(Key::Backspace); ++k) {
    auto key = static_cast<Key>(k);
    EXPECT_EQ(keyFromName(keyName(key)), key) << keyName(key);
  }
  EXPECT_FALSE(keyFromName("Space"));
  EXPECT_EQ(phaseName(TouchPhase::Stationary), "stationary");
}

struct BadFile {
  const char* what;
  std::string bytes;
  int line;
  const char* problem;  // a part of the message
  // GoogleTest finds this by argument-dependent lookup and prints the short description in place
  // of the raw bytes.
  friend void PrintTo(const BadFile& c, std::ostream* os) { *os << c.what; }
};

const std::string kHead = "{\"replay\": 1}\n";

class BadReplayFile : public testing::TestWithParam<BadFile> {};

TEST_P(BadReplayFile, IsRefusedWithItsLineAndProblem) {
  const BadFile& bad = GetParam();
  auto result = readReplayScript(bad.bytes);
  const auto* error = std::get_if<ReplayError>(&result);
  ASSERT_NE(error, nullptr) << bad.what << " was accepted";
  EXPECT_EQ(error->line, bad.line) << error->text();
  EXPECT_NE(error->problem.find(bad.problem), std::string::npos) << error->text();
  EXPECT_EQ(error->text().find('\n'), std::string::npos) << "one line";
  EXPECT_EQ(error->text().rfind("line " + std::to_string(bad.line) + ": ", 0), 0u);
}

// Builds one complete touch line with its line break, so calls can be joined after kHead. The
// phase goes in unchecked, which lets a row pass an unknown one such as "held".
std::string touch(int frame, int finger, const char* phase) {
  return "{\"frame\": " + std::to_string(frame) + ", \"touch\": " + std::to_string(finger) +
         ", \"phase\": \"" + phase + "\", \"x\": 1, \"y\": 1}\n";
}

INSTANTIATE_TEST_SUITE_P(
    Table, BadReplayFile,
    testing::Values(
        BadFile{"empty", "", 1, "empty"}, BadFile{"blank lines only", "\n\n", 2, "empty"},
        BadFile{"not JSON", "hello\n", 1, "not JSON at column 1: syntax error"},
        BadFile{"bytes that are not UTF-8", kHead + "{\"frame\": 1, \"text\": \"\xff\"}", 2,
                "ill-formed UTF-8"},
        BadFile{"a truncated line", kHead + "\n{\"frame\": 3, \"touch\"", 3, "not JSON"},
        BadFile{"an array", kHead + "[1, 2]\n", 2, "not a JSON object"},
        BadFile{"no header", "{\"frame\": 1, \"quit\": true}\n", 1,
                "first line must be the header"},
        BadFile{"a later format", "{\"replay\": 2}\n", 1, "replay format 2 is not known"},
        BadFile{"a negative seed", "{\"replay\": 1, \"seed\": -1}\n", 1, "\"seed\""},
        BadFile{"no frame time", "{\"replay\": 1, \"frameTime\": 0}\n", 1, "\"frameTime\""},
        BadFile{"a field name with a line break",
                kHead + "{\"frame\": 1, \"quit\": true, \"a\\nb\\\"\": 1}\n", 2,
                "unknown field \"a\\u000ab\\\"\""},
        BadFile{"a header typo", "{\"replay\": 1, \"sead\": 3}\n", 1, "unknown field \"sead\""},
        BadFile{"a second header", kHead + "{\"replay\": 1}\n", 2, "second header"},
        BadFile{"an unknown event", kHead + "{\"frame\": 1, \"jump\": true}\n", 2, "unknown event"},
        BadFile{"two events in a line", kHead + "{\"frame\": 1, \"quit\": true, \"end\": true}\n",
                2, "more than one event"},
        BadFile{"an unknown field", kHead + "{\"frame\": 1, \"quit\": true, \"now\": 1}\n", 2,
                "unknown field \"now\""},
        BadFile{"no frame", kHead + "{\"quit\": true}\n", 2, "\"frame\" is missing"},
        BadFile{"frame 0", kHead + "{\"frame\": 0, \"quit\": true}\n", 2, "\"frame\" must be"},
        BadFile{"a fractional frame", kHead + "{\"frame\": 1.5, \"quit\": true}\n", 2,
                "\"frame\" must be"},
        BadFile{"a frame as text", kHead + "{\"frame\": \"1\", \"quit\": true}\n", 2,
                "\"frame\" must be"},
        BadFile{"a frame too large", kHead + "{\"frame\": 18446744073709551615, \"quit\": true}\n",
                2, "\"frame\" must be"},
        BadFile{"frames out of order", kHead + touch(5, 0, "began") + touch(3, 0, "ended"), 3,
                "frame 3 comes after frame 5"},
        BadFile{"an end without a begin", kHead + touch(5, 0, "ended"), 2,
                "touch 0 ends without beginning"},
        BadFile{"a cancel without a begin",
                kHead + touch(1, 0, "began") + touch(2, 0, "ended") + touch(3, 0, "cancelled"), 4,
                "touch 0 ends without beginning"},
        BadFile{"a move without a begin", kHead + touch(5, 3, "moved"), 2,
                "touch 3 moves without beginning"},
        BadFile{"a second begin", kHead + touch(1, 0, "began") + touch(2, 0, "began"), 3,
                "touch 0 begins while it is down"},
        BadFile{"an unknown phase", kHead + touch(1, 0, "held"), 2, "unknown touch phase \"held\""},
        BadFile{"a finger id out of range",
                kHead + "{\"frame\": 1, \"touch\": 3000000000, \"phase\": \"began\", \"x\": 1, "
                        "\"y\": 1}\n",
                2, "\"touch\" must be"},
        BadFile{"no position",
                kHead + "{\"frame\": 1, \"touch\": 0, \"phase\": \"began\", \"x\": 1}\n", 2,
                "\"y\" is missing"},
        BadFile{"a position as text",
                kHead + "{\"frame\": 1, \"touch\": 0, \"phase\": \"began\", \"x\": \"1\", \"y\": "
                        "1}\n",
                2, "\"x\" must be a number"},
        BadFile{"an infinite position",
                kHead + "{\"frame\": 1, \"touch\": 0, \"phase\": \"began\", \"x\": 1e39, \"y\": "
                        "1}\n",
                2, "not JSON: number overflow"},
        BadFile{"an unknown key", kHead + "{\"frame\": 1, \"key\": \"F1\", \"down\": true}\n", 2,
                "unknown key \"F1\""},
        BadFile{"a key without down", kHead + "{\"frame\": 1, \"key\": \"space\"}\n", 2,
                "\"down\" is missing"},
        BadFile{"text that is a number", kHead + "{\"frame\": 1, \"text\": 5}\n", 2,
                "\"text\" must be a text"},
        BadFile{"no backspaces", kHead + "{\"frame\": 1, \"backspace\": 0}\n", 2,
                "\"backspace\" must be"},
        BadFile{"a width without height", kHead + "{\"frame\": 1, \"width\": 640}\n", 2,
                "\"height\" is missing"},
        BadFile{"quit false", kHead + "{\"frame\": 1, \"quit\": false}\n", 2,
                "\"quit\" must be true"},
        BadFile{"an event after the end",
                kHead + "{\"frame\": 4, \"end\": true}\n{\"frame\": 4, \"quit\": true}\n", 3,
                "nothing may follow the end line (line 2)"}),
    tests::CaseNames());

}  // namespace
}  // namespace velmora::engine
