/*
 * Feeds PointerInput the calls a page would make (fingers, keys, typed text, edits, focus changes)
 * and checks the InputFrame that the next poll fills. Each poll stands for one frame and uses up
 * what is reported once, such as key presses, typed text and ended fingers, while held keys and
 * fingers still down carry over. The order of calls and polls therefore matters: events between
 * two polls share a frame unless, like a tap's press and release, they must be seen one after the
 * other.
 */
#include "engine/web/pointer_input.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/case_names.hpp"

namespace velmora::engine {
namespace {

using platform::Key;
using platform::TouchPhase;

// A canvas of 1688 x 780 pixels shown at 844 x 390 CSS pixels (a phone at twice the density).
class PointerInputTest : public ::testing::Test {
 protected:
  void SetUp() override { input_.setCanvas(1688, 780, 844, 390); }
  InputFrame poll() {
    InputFrame frame;
    input_.poll(frame);
    return frame;
  }
  PointerInput input_;
};

TEST_F(PointerInputTest, CssPointsBecomeCanvasPixelsFromTheBottomLeft) {
  input_.down(7, 100, 90);
  const InputFrame f = poll();
  ASSERT_EQ(f.touches.size(), 1u);
  // There are two canvas pixels per CSS pixel: x is 100 * 2 = 200, and y is 90 * 2 = 180 down from
  // the top, so 780 - 180 = 600 up from the bottom.
  EXPECT_FLOAT_EQ(f.touches[0].position.x, 200);
  EXPECT_FLOAT_EQ(f.touches[0].position.y, 780 - 180);
  EXPECT_EQ(f.width, 1688);
  EXPECT_EQ(f.height, 780);
}

TEST_F(PointerInputTest, EveryFingerHasItsPhaseEachFrame) {
  input_.down(11, 10, 10);
  input_.down(12, 20, 20);
  InputFrame f = poll();
  ASSERT_EQ(f.touches.size(), 2u);
  // Ids count up from 0 in the order the fingers went down, whatever pointer ids the page gave
  // (here 11 and 12).
  EXPECT_EQ(f.touches[0].fingerId, 0);
  EXPECT_EQ(f.touches[1].fingerId, 1);
  EXPECT_EQ(f.touches[0].phase, TouchPhase::Began);
  EXPECT_EQ(f.touches[1].phase, TouchPhase::Began);

  input_.move(12, 30, 20);
  f = poll();
  EXPECT_EQ(f.touches[0].phase, TouchPhase::Stationary);
  EXPECT_EQ(f.touches[1].phase, TouchPhase::Moved);

  input_.up(11, 10, 10);
  f = poll();
  // A lifted finger stays in the list for one more frame, so its end can be seen.
  EXPECT_EQ(f.touches[0].phase, TouchPhase::Ended);
  EXPECT_EQ(f.touches[1].phase, TouchPhase::Stationary);

  // The first finger is gone; a new one takes the lowest free id.
  input_.down(13, 40, 40);
  f = poll();
  ASSERT_EQ(f.touches.size(), 2u);
  // The list keeps the order of arrival: finger 12 is now first with id 1, and the newcomer
  // follows with the freed id 0.
  EXPECT_EQ(f.touches[0].fingerId, 1);
  EXPECT_EQ(f.touches[1].fingerId, 0);
  EXPECT_EQ(f.touches[1].phase, TouchPhase::Began);
}

TEST_F(PointerInputTest, ATapWithinOneFrameIsSeenBeganThenEnded) {
  input_.down(PointerInput::kMouse, 50, 50);
  // Both calls come before a poll, so the release has to wait a frame. Its position is kept for
  // that frame: 52 * 2 = 104.
  input_.up(PointerInput::kMouse, 52, 50);
  InputFrame f = poll();
  ASSERT_EQ(f.touches.size(), 1u);
  EXPECT_EQ(f.touches[0].phase, TouchPhase::Began);
  f = poll();
  ASSERT_EQ(f.touches.size(), 1u);
  EXPECT_EQ(f.touches[0].phase, TouchPhase::Ended);
  EXPECT_FLOAT_EQ(f.touches[0].position.x, 104);
  EXPECT_TRUE(poll().touches.empty());
}

TEST_F(PointerInputTest, TouchCancelReportsTheFingerCancelledOnce) {
  input_.down(3, 10, 10);
  poll();
  input_.cancel(3);
  InputFrame f = poll();
  ASSERT_EQ(f.touches.size(), 1u);
  EXPECT_EQ(f.touches[0].phase, TouchPhase::Cancelled);
  EXPECT_TRUE(poll().touches.empty());
}

struct FocusCase {
  std::string name;
  void (*lose)(PointerInput&);
  void (*regain)(PointerInput&);
};

class PointerFocusTest : public PointerInputTest, public ::testing::WithParamInterface<FocusCase> {};

TEST_P(PointerFocusTest, LosingThePageCancelsFingersAndPauses) {
  input_.down(1, 10, 10);
  input_.keyDown(" ", false);
  poll();
  GetParam().lose(input_);
  InputFrame f = poll();
  EXPECT_FALSE(f.focused);
  ASSERT_EQ(f.touches.size(), 1u);
  EXPECT_EQ(f.touches[0].phase, TouchPhase::Cancelled);
  // No keyUp came: losing the page must itself let go of held keys, or Space would stay down when
  // its release happens elsewhere.
  EXPECT_FALSE(f.held.test(static_cast<std::size_t>(Key::Space)));
  // Nothing goes down while the page is away; the release of the cancelled finger is ignored.
  input_.up(1, 10, 10);
  input_.down(2, 10, 10);
  f = poll();
  EXPECT_TRUE(f.touches.empty());
  GetParam().regain(input_);
  EXPECT_TRUE(poll().focused);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, PointerFocusTest,
    ::testing::Values(FocusCase{"Hidden", [](PointerInput& i) { i.setVisible(false); },
                                [](PointerInput& i) { i.setVisible(true); }},
                      FocusCase{"Blurred", [](PointerInput& i) { i.setFocused(false); },
                                [](PointerInput& i) { i.setFocused(true); }}),
    [](const auto& info) { return info.param.name; });

TEST_F(PointerInputTest, KeysArePressedHeldAndReleasedAndRepeatsAreNotPresses) {
  input_.keyDown(" ", false);
  InputFrame f = poll();
  EXPECT_TRUE(f.pressed.test(static_cast<std::size_t>(Key::Space)));
  EXPECT_TRUE(f.held.test(static_cast<std::size_t>(Key::Space)));
  input_.keyDown(" ", true);
  f = poll();
  EXPECT_FALSE(f.pressed.test(static_cast<std::size_t>(Key::Space)));
  EXPECT_TRUE(f.held.test(static_cast<std::size_t>(Key::Space)));
  input_.keyUp(" ");
  f = poll();
  EXPECT_TRUE(f.released.test(static_cast<std::size_t>(Key::Space)));
  EXPECT_FALSE(f.held.test(static_cast<std::size_t>(Key::Space)));
}

TEST_F(PointerInputTest, BackspacesAndTypedTextCountPerFrame) {
  input_.keyDown("Backspace", false);
  // An auto-repeat is no new press, yet for erasing it counts, so a key held down gives two
  // backspaces here.
  input_.keyDown("Backspace", true);
  input_.typed("a");
  input_.typed("\xc3\xa9");
  InputFrame f = poll();
  EXPECT_EQ(f.backspaces, 2);
  EXPECT_EQ(f.typedText, "a\xc3\xa9");
  f = poll();
  EXPECT_EQ(f.backspaces, 0);
  EXPECT_EQ(f.typedText, "");
}

// Edits made in the page's text input (a phone's keyboard), applied to a field holding "Bo" the
// way the game applies a frame's input (its text appended, then its backspaces erase): after a
// few frames the field holds what the page's input showed.
struct PageEditCase {
  const char* name;
  // The edits in the order they were made, with \b for one erase.
  const char* edits;
  const char* field;
  friend void PrintTo(const PageEditCase& c, std::ostream* os) { *os << c.name; }
};

class PageEditTest : public PointerInputTest, public ::testing::WithParamInterface<PageEditCase> {};

TEST_P(PageEditTest, TheFieldEndsAsThePageShowedIt) {
  input_.editedInPage(GetParam().edits);
  std::string field = "Bo";
  // Within a frame text is added before the erases, so an erase followed by text cannot share one
  // frame: for \bZ, Bo would become BoZ and then Bo again instead of BZ. Such edits must spread
  // over several frames, and eight have to be enough for each case here.
  for (int frame = 0; frame < 8; ++frame) {
    const InputFrame f = poll();
    field += f.typedText;
    for (int i = 0; i < f.backspaces && !field.empty(); ++i) {
      // One backspace erases one UTF-8 character: first its continuation bytes (10xxxxxx), then
      // its lead byte. The wide letter C3 A9 thus loses A9 here and C3 below, which leaves Bo.
      while (!field.empty() && (static_cast<unsigned char>(field.back()) & 0xC0) == 0x80)
        field.pop_back();
      if (!field.empty()) field.pop_back();
    }
  }
  EXPECT_EQ(field, GetParam().field);
}

INSTANTIATE_TEST_SUITE_P(
    Edits, PageEditTest,
    ::testing::Values(PageEditCase{"typed", "a", "Boa"},
                      PageEditCase{"typed then taken back", "ab\b", "Boa"},
                      PageEditCase{"an erase of what was there", "\b", "B"},
                      PageEditCase{"an erase then text", "\bZ", "BZ"},
                      PageEditCase{"all erased then a new name", "\b\bZed", "Zed"},
                      PageEditCase{"a wide letter taken back", "\xc3\xa9\b", "Bo"},
                      PageEditCase{"typed erased and more erased", "a\b\bc", "Bc"},
                      PageEditCase{"erase text erase text", "\bx\by", "By"}),
    tests::CaseNames());

struct DomKeyCase {
  const char* dom;
  // Empty when the page's key stands for no game key, as for a, Tab and F5.
  std::optional<Key> key;
};

class DomKeyTest : public ::testing::TestWithParam<DomKeyCase> {};

TEST_P(DomKeyTest, MapsToTheGamesKey) { EXPECT_EQ(keyFromDomKey(GetParam().dom), GetParam().key); }

INSTANTIATE_TEST_SUITE_P(
    Keys, DomKeyTest,
    ::testing::Values(DomKeyCase{"Escape", Key::Escape}, DomKeyCase{"Enter", Key::Return},
                      DomKeyCase{" ", Key::Space}, DomKeyCase{"ArrowLeft", Key::Left},
                      DomKeyCase{"ArrowRight", Key::Right}, DomKeyCase{"ArrowUp", Key::Up},
                      DomKeyCase{"ArrowDown", Key::Down}, DomKeyCase{"1", Key::Num1},
                      DomKeyCase{"2", Key::Num2}, DomKeyCase{"3", Key::Num3},
                      DomKeyCase{"Backspace", Key::Backspace}, DomKeyCase{"a", std::nullopt},
                      DomKeyCase{"Tab", std::nullopt}, DomKeyCase{"F5", std::nullopt}),
    [](const auto& info) {
      // googletest takes only letters, digits and underscores in these names, so the space key
      // becomes Dom__. Two keys that differ only in punctuation would clash, as names must be
      // unique.
      std::string name;
      for (const char* c = info.param.dom; *c; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
      return "Dom_" + name;
    });

}  // namespace
}  // namespace velmora::engine
