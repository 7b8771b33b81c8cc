// Interface events: the canvas follows the screen, stretched elements follow their parents,
// touches reach the topmost element that catches the pointer, clicks need press and release on
// the same element, and a tapped text field takes typed text.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/assets/object_desc.hpp"
#include "platform/scene.hpp"
#include "support/headless_runtime.hpp"

namespace velmora {
namespace {

using engine::ObjectDesc;
using engine::UiDesc;
using platform::Object;
using platform::TouchPhase;
using platform::UiKind;
namespace scene = platform::scene;

ObjectDesc element(std::string name, platform::Vec3 position, platform::Vec2 size, UiKind kind,
                   bool button = false) {
  ObjectDesc d;
  d.name = std::move(name);
  d.position = position;
  d.ui = UiDesc{};
  d.ui->kind = kind;
  d.ui->size = size;
  d.ui->button = button;
  return d;
}

class InterfaceEventsTest : public ::testing::Test {
 protected:
  // A 1000 x 500 screen: Canvas with a full-screen stretched background, two overlapping
  // buttons (B drawn over A), a text label that does not catch the pointer, and a name field.
  void SetUp() override {
    tests::HeadlessRuntime::Options options;
    options.width = 1000;
    options.height = 500;
    rt_ = std::make_unique<tests::HeadlessRuntime>(std::move(options));
    ObjectDesc canvas = element("Canvas", {}, {10, 10}, UiKind::Panel);
    ObjectDesc background = element("Background", {}, {1, 1}, UiKind::Image);
    background.ui->stretch = true;
    background.ui->hitTestable = false;
    canvas.children.push_back(background);
    canvas.children.push_back(element("A", {-100, 0, 0}, {200, 100}, UiKind::Image, true));
    canvas.children.push_back(element("B", {0, 0, 0}, {100, 100}, UiKind::Image, true));
    canvas.children.push_back(element("Label", {0, 0, 0}, {400, 400}, UiKind::Text));
    ObjectDesc field = element("NameField", {0, -200, 0}, {300, 60}, UiKind::Image);
    field.ui->input = true;
    ObjectDesc text = element("Text", {}, {300, 60}, UiKind::Text);
    text.ui->text = "Jo";
    field.children.push_back(text);
    canvas.children.push_back(field);
    rt_->scene().build(canvas, 0, "test");
    for (const char* name : {"A", "B"}) {
      platform::UiElement ui = scene::find(std::string("Canvas/") + name).ui();
      std::string n = name;
      ui.onPointerDown([this, n] { log_.push_back(n + ".down"); });
      ui.onPointerUp([this, n] { log_.push_back(n + ".up"); });
      ui.onClick([this, n] { log_.push_back(n + ".click"); });
    }
  }

  std::unique_ptr<tests::HeadlessRuntime> rt_;
  std::vector<std::string> log_;
};

TEST_F(InterfaceEventsTest, TheCanvasIsTheScreenAndStretchedElementsFollowTheirParent) {
  rt_->run(1);
  Object canvas = scene::find("Canvas");
  EXPECT_EQ(canvas.position(), (platform::Vec3{500, 250, 0}));
  EXPECT_EQ(canvas.ui().size().x, 1000);
  EXPECT_EQ(canvas.ui().size().y, 500);
  EXPECT_EQ(scene::find("Canvas/Background").ui().size().x, 1000);
  // Children are placed relative to the canvas centre.
  EXPECT_EQ(scene::find("Canvas/A").position(), (platform::Vec3{400, 250, 0}));
  rt_->input().resize(2, 800, 600);
  rt_->run(1);
  EXPECT_EQ(canvas.position(), (platform::Vec3{400, 300, 0}));
  EXPECT_EQ(scene::find("Canvas/Background").ui().size().y, 600);
}

TEST_F(InterfaceEventsTest, ATapClicksTheTopmostElementOnly) {
  rt_->input().tap(2, {520, 260});  // inside A and B; B is later in scene order
  rt_->input().tap(5, {340, 250});  // inside A only
  rt_->input().tap(8, {900, 450});  // nothing there but the background, which ignores it
  rt_->run(10);
  EXPECT_EQ(log_,
            (std::vector<std::string>{"B.down", "B.up", "B.click", "A.down", "A.up", "A.click"}));
}

TEST_F(InterfaceEventsTest, ReleasingElsewhereIsNoClick) {
  rt_->input().touch(2, 1, TouchPhase::Began, {340, 250});
  rt_->input().touch(3, 1, TouchPhase::Moved, {700, 400});
  rt_->input().touch(4, 1, TouchPhase::Ended, {700, 400});
  rt_->input().touch(6, 2, TouchPhase::Began, {340, 250});
  rt_->input().touch(7, 2, TouchPhase::Cancelled, {340, 250});
  rt_->run(8);
  EXPECT_EQ(log_, (std::vector<std::string>{"A.down", "A.up", "A.down", "A.up"}));
}

TEST_F(InterfaceEventsTest, HiddenElementsAndNonCatchingOnesAreSkipped) {
  scene::find("Canvas/B").setActive(false);
  scene::find("Canvas/A").ui().setHitTestable(false);
  rt_->input().tap(2, {520, 260});
  rt_->run(4);
  EXPECT_TRUE(log_.empty());
  EXPECT_EQ(rt_->runtime().interfaceEvents().hitTest(rt_->scene(), 520, 260), 0u);
}

TEST_F(InterfaceEventsTest, AnElementWithoutAreaCatchesNothingEvenAtItsCentre) {
  // A button of size 0 x 0 over everything, at the exact point of the tap (placed once the canvas
  // has taken the screen's centre).
  rt_->run(1);
  Object ghost = scene::create("Ghost");
  ghost.setParent(scene::find("Canvas"));
  ghost.addUi(UiKind::Image).setHitTestable(true);
  ghost.ui().setSize({0, 0});
  ghost.setPosition({340, 250, 0});
  ghost.ui().onClick([this] { log_.push_back("Ghost.click"); });
  rt_->input().tap(3, {340, 250});
  rt_->run(4);
  EXPECT_EQ(log_, (std::vector<std::string>{"A.down", "A.up", "A.click"}));
}

TEST_F(InterfaceEventsTest, ATappedTextFieldTakesTypedTextAndBackspaces) {
  Object text = scene::find("Canvas/NameField/Text");
  rt_->input().type(2, "x");  // not focused yet: ignored
  rt_->input().tap(3, {500, 50});
  rt_->input().type(5, "rdän");
  rt_->input().backspace(6, 2);  // removes "n" and the two-byte "ä"
  rt_->input().type(7, "!");
  rt_->run(7);
  EXPECT_EQ(text.ui().text(), "Jord!");
  // A tap elsewhere takes the focus away.
  rt_->input().tap(8, {340, 250});
  rt_->input().type(10, "?");
  rt_->run(3);
  EXPECT_EQ(text.ui().text(), "Jord!");
}

}  // namespace
}  // namespace velmora
