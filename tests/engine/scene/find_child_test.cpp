// Finding a descendant by a path of child names, as the game does for the parts of its templates
// and interface panels instead of counting children.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/scene.hpp"
#include "support/case_names.hpp"
#include "support/headless_runtime.hpp"

namespace velmora {
namespace {

using platform::Object;
namespace scene = platform::scene;

// A panel shaped like the name input: "Panel/InputField/{Border, Placeholder, Text}", plus a
// second "Text" child of the panel itself and an inactive "Hidden/Deep" branch.
struct Panel {
  Object panel, field, border, placeholder, text, panelText, hidden, deep;
  Panel() {
    panel = scene::create("Panel");
    field = child("InputField", panel);
    border = child("Border", field);
    placeholder = child("Placeholder", field);
    text = child("Text", field);
    panelText = child("Text", panel);
    hidden = child("Hidden", panel);
    deep = child("Deep", hidden);
    hidden.setActive(false);
  }
  static Object child(const char* name, Object parent) {
    Object made = scene::create(name);
    made.setParent(parent);
    return made;
  }
};

struct FindChildCase {
  std::string name;
  std::string path;
  Object Panel::*expected;  // null member: no object
  friend void PrintTo(const FindChildCase& c, std::ostream* os) { *os << c.name; }
};

class FindChildTest : public ::testing::TestWithParam<FindChildCase> {};

TEST_P(FindChildTest, FindsTheDescendantAtThePath) {
  tests::HeadlessRuntime rt;
  Panel p;
  const FindChildCase& c = GetParam();
  const Object found = p.panel.findChild(c.path);
  if (c.expected) {
    EXPECT_EQ(found, p.*c.expected) << "found " << (found ? found.name() : "nothing");
  } else {
    EXPECT_FALSE(found) << "found " << found.name();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, FindChildTest,
    ::testing::Values(
        FindChildCase{"OneStep", "InputField", &Panel::field},
        FindChildCase{"TwoSteps", "InputField/Text", &Panel::text},
        FindChildCase{"NotTheFirstChild", "InputField/Placeholder", &Panel::placeholder},
        FindChildCase{"SameNameAtAnotherDepth", "Text", &Panel::panelText},
        FindChildCase{"InsideAnInactiveBranch", "Hidden/Deep", &Panel::deep},
        FindChildCase{"EmptyPathIsTheObjectItself", "", &Panel::panel},
        FindChildCase{"MissingFirstStep", "Field/Text", nullptr},
        FindChildCase{"MissingLastStep", "InputField/Caret", nullptr},
        FindChildCase{"NotADirectChild", "Border", nullptr},
        FindChildCase{"PrefixOfAName", "Input", nullptr}),
    tests::CaseNames());

TEST(FindChildTest, NoneFromNone) {
  tests::HeadlessRuntime rt;
  EXPECT_FALSE(Object().findChild("Anything"));
}

}  // namespace
}  // namespace velmora
