/*
 * Feeds made-up SDL events into the queue and checks the input frame that the next poll builds
 * from them. Mouse and fingers both become touches with small ids and phases, while keyboard and
 * pad buttons both become the game's keys, marked as pressed, held or released. What falls between
 * two polls belongs to one frame, so where a test polls matters as much as what it pushes. The
 * last test works on a window and follows the fullscreen choice into the stored settings and back.
 */
#include "engine/input/sdl_input.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include "engine/services/services.hpp"
#include "engine/services/system.hpp"
#include "platform/settings.hpp"

namespace velmora::engine {
namespace {

using platform::Key;
using platform::TouchPhase;

class SdlInputTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The hint has to be set before the video subsystem starts, since the driver is chosen then.
    // The dummy driver needs no display.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0) << SDL_GetError();
  }
  void SetUp() override {
    // SDL's queue is shared by the whole process, so events left by an earlier test would
    // otherwise turn up in this one's first poll.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    // There is no window here, so positions and frame size rest on the 1280 by 720 given.
    input_ = std::make_unique<SdlInput>(nullptr, 1280, 720);
  }

  // SDL copies the event, so a local one will do. A result of 0 means a filter dropped it and a
  // negative one an error, and both fail the check.
  static void push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
  static void mouse(Uint32 type, int x, int y) {
    SDL_Event e{};
    e.type = type;
    // SDL_Event is a union, so the coordinates must go into the member that matches the type.
    if (type == SDL_MOUSEMOTION) {
      e.motion.x = x;
      e.motion.y = y;
    } else {
      e.button.button = SDL_BUTTON_LEFT;
      e.button.x = x;
      e.button.y = y;
    }
    push(e);
  }
  static void finger(Uint32 type, SDL_FingerID id, float x, float y) {
    SDL_Event e{};
    e.type = type;
    // Finger positions are fractions of the window from 0 to 1, with y counted from the top,
    // unlike the pixels of mouse events.
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    push(e);
  }
  static void key(Uint32 type, SDL_Keycode sym, bool repeat = false) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = sym;
    e.key.repeat = repeat ? 1 : 0;
    push(e);
  }
  static void window(Uint8 event) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = event;
    push(e);
  }
  InputFrame poll() {
    // A fresh frame for each poll, so that nothing seen in a result can be left over from the one
    // before.
    InputFrame f;
    input_->poll(f);
    return f;
  }

  std::unique_ptr<SdlInput> input_;
};

TEST_F(SdlInputTest, MousePressHoldReleaseIsOneTouchThroughItsPhases) {
  mouse(SDL_MOUSEBUTTONDOWN, 100, 620);
  InputFrame f = poll();
  ASSERT_EQ(f.touches.size(), 1u);
  EXPECT_EQ(f.touches[0].phase, TouchPhase::Began);
  EXPECT_EQ(f.touches[0].fingerId, 0);
  EXPECT_FLOAT_EQ(f.touches[0].position.x, 100);
  EXPECT_FLOAT_EQ(f.touches[0].position.y, 100);  // from the bottom-left corner

  // No event has come in since, but a held button is still reported, now as Stationary.
  f = poll();
  ASSERT_EQ(f.touches.size(), 1u);
  EXPECT_EQ(f.touches[0].phase, TouchPhase::Stationary);

  mouse(SDL_MOUSEMOTION, 140, 600);
  f = poll();
  ASSERT_EQ(f.touches.size(), 1u);
  EXPECT_EQ(f.touches[0].phase, TouchPhase::Moved);
  EXPECT_FLOAT_EQ(f.touches[0].position.x, 140);
  // SDL counts y from the top, so 600 becomes 720 - 600 = 120.
  EXPECT_FLOAT_EQ(f.touches[0].position.y, 120);

  mouse(SDL_MOUSEBUTTONUP, 140, 600);
  f = poll();
  ASSERT_EQ(f.touches.size(), 1u);
  EXPECT_EQ(f.touches[0].phase, TouchPhase::Ended);
  // Ended is reported in one frame only, after which the touch is gone.
  EXPECT_TRUE(poll().touches.empty());

  // Moving without a button held is no touch.
  mouse(SDL_MOUSEMOTION, 10, 10);
  EXPECT_TRUE(poll().touches.empty());
}

TEST_F(SdlInputTest, TapWithinOneFrameBeginsThenEnds) {
  mouse(SDL_MOUSEBUTTONDOWN, 10, 10);
  mouse(SDL_MOUSEBUTTONUP, 10, 10);
  InputFrame f = poll();
  ASSERT_EQ(f.touches.size(), 1u);
  EXPECT_EQ(f.touches[0].phase, TouchPhase::Began);
  // Nothing new was pushed: the release was held over from the poll before, so that the game sees
  // both phases of a quick tap.
  f = poll();
  ASSERT_EQ(f.touches.size(), 1u);
  EXPECT_EQ(f.touches[0].phase, TouchPhase::Ended);
  EXPECT_TRUE(poll().touches.empty());
}

TEST_F(SdlInputTest, TwoFingersAreTwoTouchesOldestFirst) {
  finger(SDL_FINGERDOWN, 501, 0.25f, 0.5f);
  // This poll puts the first finger's Began behind it, so the next frame shows it as Stationary
  // beside the new one.
  InputFrame f = poll();
  finger(SDL_FINGERDOWN, 777, 0.75f, 0.25f);
  f = poll();
  ASSERT_EQ(f.touches.size(), 2u);
  EXPECT_EQ(f.touches[0].fingerId, 0);
  EXPECT_EQ(f.touches[0].phase, TouchPhase::Stationary);
  // 0.25 * 1280 = 320, and half of 720 is 360 from either edge. The second finger's y of 0.25 from
  // the top becomes 0.75 * 720 = 540.
  EXPECT_FLOAT_EQ(f.touches[0].position.x, 320);
  EXPECT_FLOAT_EQ(f.touches[0].position.y, 360);
  EXPECT_EQ(f.touches[1].fingerId, 1);
  EXPECT_EQ(f.touches[1].phase, TouchPhase::Began);
  EXPECT_FLOAT_EQ(f.touches[1].position.x, 960);
  EXPECT_FLOAT_EQ(f.touches[1].position.y, 540);

  // The first finger lifts; a new finger takes the free id 0 but comes after the older one.
  finger(SDL_FINGERUP, 501, 0.25f, 0.5f);
  f = poll();
  ASSERT_EQ(f.touches.size(), 2u);
  EXPECT_EQ(f.touches[0].phase, TouchPhase::Ended);
  EXPECT_EQ(f.touches[1].phase, TouchPhase::Stationary);
  finger(SDL_FINGERDOWN, 900, 0.5f, 0.5f);
  finger(SDL_FINGERMOTION, 777, 0.8f, 0.25f);
  f = poll();
  ASSERT_EQ(f.touches.size(), 2u);
  // The order follows age and not id, so a finger has to be tracked by its fingerId and not by its
  // place in the list.
  EXPECT_EQ(f.touches[0].fingerId, 1);
  EXPECT_EQ(f.touches[0].phase, TouchPhase::Moved);
  EXPECT_EQ(f.touches[1].fingerId, 0);
  EXPECT_EQ(f.touches[1].phase, TouchPhase::Began);

  // Mouse events SDL makes from touches are not a second touch.
  SDL_Event e{};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.which = SDL_TOUCH_MOUSEID;
  e.button.button = SDL_BUTTON_LEFT;
  push(e);
  // Still the two fingers from before, 777 and 900.
  EXPECT_EQ(poll().touches.size(), 2u);
}

TEST_F(SdlInputTest, KeysTextAndBackspace) {
  key(SDL_KEYDOWN, SDLK_SPACE);
  key(SDL_KEYDOWN, SDLK_a);  // not a key the game reads
  SDL_Event t{};
  t.type = SDL_TEXTINPUT;
  // The first two bytes form a single UTF-8 character, so the text has to come through byte for
  // byte. SDL_strlcpy keeps within the event's fixed array and ends it with a zero.
  SDL_strlcpy(t.text.text, "\xC3\xA4x", sizeof t.text.text);
  push(t);
  key(SDL_KEYDOWN, SDLK_BACKSPACE);
  // An auto-repeat counts as another deletion, giving two in all, although it would not count as a
  // new press.
  key(SDL_KEYDOWN, SDLK_BACKSPACE, true);
  InputFrame f = poll();
  EXPECT_TRUE(f.pressed[static_cast<std::size_t>(Key::Space)]);
  EXPECT_TRUE(f.held[static_cast<std::size_t>(Key::Space)]);
  EXPECT_EQ(f.typedText, "\xC3\xA4x");
  EXPECT_EQ(f.backspaces, 2);
  EXPECT_TRUE(f.pressed[static_cast<std::size_t>(Key::Backspace)]);

  key(SDL_KEYDOWN, SDLK_SPACE, true);  // auto-repeat is no new press
  f = poll();
  EXPECT_FALSE(f.pressed[static_cast<std::size_t>(Key::Space)]);
  EXPECT_TRUE(f.held[static_cast<std::size_t>(Key::Space)]);
  // Text and backspaces belong to a single frame and start empty in the next, while held keys
  // carry over.
  EXPECT_TRUE(f.typedText.empty());
  EXPECT_EQ(f.backspaces, 0);

  key(SDL_KEYUP, SDLK_SPACE);
  key(SDL_KEYDOWN, SDLK_3);
  key(SDL_KEYDOWN, SDLK_ESCAPE);
  f = poll();
  EXPECT_TRUE(f.released[static_cast<std::size_t>(Key::Space)]);
  EXPECT_FALSE(f.held[static_cast<std::size_t>(Key::Space)]);
  EXPECT_TRUE(f.pressed[static_cast<std::size_t>(Key::Num3)]);
  EXPECT_TRUE(f.pressed[static_cast<std::size_t>(Key::Escape)]);
}

TEST_F(SdlInputTest, APressLostWithTheFocusInTheSameFrameIsNeverReported) {
  // The game never saw this press begin, so it must not see it cancelled either (a recording
  // of such a frame would otherwise hold a touch that ends without beginning).
  mouse(SDL_MOUSEBUTTONDOWN, 50, 50);
  window(SDL_WINDOWEVENT_FOCUS_LOST);
  InputFrame f = poll();
  EXPECT_FALSE(f.focused);
  EXPECT_TRUE(f.touches.empty());
  // The dropped press must not turn up a frame late either.
  EXPECT_TRUE(poll().touches.empty());
}

TEST_F(SdlInputTest, FocusLossPausesAndCancelsHeldTouches) {
  mouse(SDL_MOUSEBUTTONDOWN, 50, 50);
  // This poll reports the touch as begun, which is why the loss of focus below must show it as
  // Cancelled rather than drop it.
  EXPECT_TRUE(poll().focused);
  window(SDL_WINDOWEVENT_FOCUS_LOST);
  InputFrame f = poll();
  EXPECT_FALSE(f.focused);
  ASSERT_EQ(f.touches.size(), 1u);
  EXPECT_EQ(f.touches[0].phase, TouchPhase::Cancelled);
  EXPECT_TRUE(poll().touches.empty());
  window(SDL_WINDOWEVENT_FOCUS_GAINED);
  EXPECT_TRUE(poll().focused);
  // Minimising counts as losing focus even without a focus event of its own, and restoring gives
  // it back.
  window(SDL_WINDOWEVENT_MINIMIZED);
  EXPECT_FALSE(poll().focused);
  window(SDL_WINDOWEVENT_RESTORED);
  f = poll();
  EXPECT_TRUE(f.focused);
  EXPECT_FALSE(f.quit);
  SDL_Event q{};
  q.type = SDL_QUIT;
  push(q);
  EXPECT_TRUE(poll().quit);
  // f is still the frame from after the restore, as the quit was read from a separate poll.
  EXPECT_EQ(f.width, 1280);
  EXPECT_EQ(f.height, 720);
}

void padButton(Uint32 type, Uint8 button) {
  SDL_Event e{};
  e.type = type;
  // The pad's id stays 0 from the zeroed event, the same id that the removal event names later.
  e.cbutton.button = button;
  ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

// Key values serve directly as positions in the frame's key sets.
bool held(const InputFrame& f, Key k) { return f.held[static_cast<std::size_t>(k)]; }
bool pressed(const InputFrame& f, Key k) { return f.pressed[static_cast<std::size_t>(k)]; }

TEST_F(SdlInputTest, APadHoldsAndReleasesTheGameKeysAndLetsGoWhenPulledOut) {
  padButton(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_A);
  padButton(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
  padButton(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_X);  // no meaning to the game
  InputFrame f = poll();
  EXPECT_TRUE(pressed(f, Key::Space));
  EXPECT_TRUE(pressed(f, Key::Right));
  // Three buttons went down but only two keys did, so the X button added nothing.
  EXPECT_EQ(f.pressed.count(), 2u);
  padButton(SDL_CONTROLLERBUTTONUP, SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
  f = poll();
  // No event for A came in this frame; the key stays held from the earlier press until something
  // lets it go.
  EXPECT_TRUE(held(f, Key::Space)) << "a charge is held as long as the button";
  EXPECT_TRUE(f.released[static_cast<std::size_t>(Key::Right)]);
  padButton(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_START);
  EXPECT_TRUE(pressed(poll(), Key::P)) << "Start pauses";
  padButton(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_B);
  EXPECT_TRUE(pressed(poll(), Key::Back)) << "B goes back";
  padButton(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_LEFTSHOULDER);
  padButton(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER);
  f = poll();
  EXPECT_TRUE(pressed(f, Key::TurnLeft));
  EXPECT_TRUE(pressed(f, Key::TurnRight));
  // Pulling the pad out with A held releases the charge: the jump happens, nothing stays stuck.
  SDL_Event removed{};
  removed.type = SDL_CONTROLLERDEVICEREMOVED;
  removed.cdevice.which = 0;
  push(removed);
  // A never got a button-up event, so this release can only come from the removal.
  f = poll();
  EXPECT_FALSE(held(f, Key::Space));
  EXPECT_TRUE(f.released[static_cast<std::size_t>(Key::Space)]);
}

TEST_F(SdlInputTest, FullscreenSwitchIsNoKeyOfTheGame) {
  SDL_Event e{};
  // Built by hand because the key() helper sets no modifier.
  e.type = SDL_KEYDOWN;
  e.key.keysym.sym = SDLK_RETURN;
  e.key.keysym.mod = KMOD_LALT;
  push(e);
  key(SDL_KEYDOWN, SDLK_F11);
  InputFrame f = poll();
  EXPECT_FALSE(pressed(f, Key::Return)) << "Alt+Enter must not confirm a name";
  // The count also covers F11, which must not reach the game as a key either.
  EXPECT_EQ(f.pressed.count(), 0u);
}

// With a real window: F11 fills the screen and is remembered in the stored settings, and a later
// start applies the stored choice.
TEST(SdlInputWindow, FullscreenIsSwitchedByF11AndAltEnterAndRemembered) {
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
  // This test is outside the fixture, so it has to start SDL itself.
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0) << SDL_GetError();
  SDL_Window* window = SDL_CreateWindow("test", 0, 0, 640, 360, 0);
  ASSERT_NE(window, nullptr) << SDL_GetError();
  HeadlessSystem system([](std::string_view) {});
  ServicesConfig config;  // an in-memory store
  config.logToStderr = false;
  // Lives through both SdlInput objects below, so that what the first one stores is there for the
  // second.
  Services services(config, system);
  // SDL's desktop fullscreen flag includes this bit, so either kind of fullscreen counts.
  auto isFullscreen = [&] { return (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0; };
  auto send = [](SDL_Keycode sym, Uint16 mod) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    SDL_PushEvent(&e);
  };
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  {
    // The inner scope ends the first input before the second is made, as quitting and starting
    // again would.
    SdlInput input(window, 640, 360);
    InputFrame f;
    input.poll(f);
    EXPECT_FALSE(isFullscreen());
    send(SDLK_F11, 0);
    input.poll(f);
    EXPECT_TRUE(isFullscreen());
    EXPECT_EQ(platform::settings::getInt("Options.fullscreen"), 1);
    // The right Alt key here, the left one in the test before: both make the switch.
    send(SDLK_RETURN, KMOD_RALT);
    input.poll(f);
    EXPECT_FALSE(isFullscreen());
    EXPECT_EQ(platform::settings::getInt("Options.fullscreen"), 0);
    // Leaves the stored choice at fullscreen when the first input goes away.
    send(SDLK_F11, 0);
    input.poll(f);
  }
  // Puts the window back through SDL directly, without a key press, so the stored choice stays on.
  // If the window fills the screen again below, the setting must have done it.
  SDL_SetWindowFullscreen(window, 0);
  ASSERT_FALSE(isFullscreen());
  SdlInput relaunched(window, 640, 360);
  InputFrame f;
  relaunched.poll(f);
  EXPECT_TRUE(isFullscreen()) << "the stored choice applies at the next start";
  SDL_DestroyWindow(window);
}

}  // namespace
}  // namespace velmora::engine
