#include "engine/input/sdl_input.hpp"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>

#include "engine/services/services.hpp"
#include "platform/settings.hpp"

namespace velmora::engine {

namespace {

// The platform key for an SDL key, or -1 for keys the game does not read.
int keyIndex(SDL_Keycode key) {
  using platform::Key;
  switch (key) {
    case SDLK_ESCAPE:
      return static_cast<int>(Key::Escape);
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return static_cast<int>(Key::Return);
    case SDLK_SPACE:
      return static_cast<int>(Key::Space);
    case SDLK_LEFT:
      return static_cast<int>(Key::Left);
    case SDLK_RIGHT:
      return static_cast<int>(Key::Right);
    case SDLK_UP:
      return static_cast<int>(Key::Up);
    case SDLK_DOWN:
      return static_cast<int>(Key::Down);
    case SDLK_1:
    case SDLK_KP_1:
      return static_cast<int>(Key::Num1);
    case SDLK_2:
    case SDLK_KP_2:
      return static_cast<int>(Key::Num2);
    case SDLK_3:
    case SDLK_KP_3:
      return static_cast<int>(Key::Num3);
    case SDLK_BACKSPACE:
      return static_cast<int>(Key::Backspace);
    case SDLK_p:
      return static_cast<int>(Key::P);
    case SDLK_AC_BACK:
      return static_cast<int>(Key::Back);
    default:
      return -1;
  }
}

// Device pixels per interface pixel. Where the window system scales (Wayland, macOS) the drawable
// is larger than the window; on X11 the desktop's own scale setting says it (GDK_SCALE, as the
// desktop sets it for every program); VELMORA_UI_SCALE overrides both.
float displayScaleOf(SDL_Window* window, int drawableWidth) {
  auto fromEnvironment = [](const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value) return 0.0f;
    char* end = nullptr;
    const float scale = std::strtof(value, &end);
    return end && *end == '\0' && scale >= 1 && scale <= 4 ? scale : 0.0f;
  };
  if (float scale = fromEnvironment("VELMORA_UI_SCALE"); scale > 0) return scale;
  int ww = 0, wh = 0;
  if (window) SDL_GetWindowSize(window, &ww, &wh);
  if (ww > 0 && drawableWidth > ww) return static_cast<float>(drawableWidth) / static_cast<float>(ww);
  if (float scale = fromEnvironment("GDK_SCALE"); scale > 0) return scale;
  return 1.0f;
}

// The game pad as a player of the genre expects it: the south button (A, Cross) charges and jumps
// like the space bar, the pad moves the carousel like the arrow keys, Start pauses and resumes
// like P, the east button (B, Circle) and Back go back like a phone's Back key, the shoulders turn
// the character like the rotate buttons.
int padKeyIndex(Uint8 button) {
  using platform::Key;
  switch (button) {
    case SDL_CONTROLLER_BUTTON_A:
      return static_cast<int>(Key::Space);
    case SDL_CONTROLLER_BUTTON_B:
    case SDL_CONTROLLER_BUTTON_BACK:
      return static_cast<int>(Key::Back);
    case SDL_CONTROLLER_BUTTON_START:
      return static_cast<int>(Key::P);
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
      return static_cast<int>(Key::TurnLeft);
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
      return static_cast<int>(Key::TurnRight);
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
      return static_cast<int>(Key::Left);
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
      return static_cast<int>(Key::Right);
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
      return static_cast<int>(Key::Up);
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
      return static_cast<int>(Key::Down);
    default:
      return -1;
  }
}

// Stored option: the window fills the screen (1) or not (0).
constexpr std::string_view kFullscreenKey = "Options.fullscreen";

}  // namespace

SdlInput::SdlInput(SDL_Window* window, int width, int height)
    : window_(window), width_(width), height_(height) {
  // Touches come as finger events; SDL's mouse events made from them would count twice.
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  SDL_StartTextInput();
  updateSize();
  // Pads already plugged in announce themselves with an added event as well; opening happens there.
}

SdlInput::~SdlInput() {
  for (SDL_GameController* pad : pads_) SDL_GameControllerClose(pad);
}

void SdlInput::press(int k) {
  if (k < 0) return;
  pressed_.set(static_cast<std::size_t>(k));
  held_.set(static_cast<std::size_t>(k));
}

void SdlInput::release(int k) {
  if (k < 0) return;
  released_.set(static_cast<std::size_t>(k));
  held_.reset(static_cast<std::size_t>(k));
}

bool SdlInput::fullscreen() const {
  return window_ && (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
}

void SdlInput::setFullscreen(bool on) {
  if (!window_ || on == fullscreen()) return;
  if (SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) return;
  updateSize();
}

void SdlInput::toggleFullscreen() {
  setFullscreen(!fullscreen());
  if (Services::hasCurrent())
    platform::settings::setInt(kFullscreenKey, fullscreen() ? 1 : 0);
}

void SdlInput::updateSize() {
  if (!window_) return;
  int w = 0, h = 0;
  if (SDL_GetWindowFlags(window_) & SDL_WINDOW_OPENGL) SDL_GL_GetDrawableSize(window_, &w, &h);
  if (w <= 0 || h <= 0) SDL_GetWindowSize(window_, &w, &h);
  if (w > 0 && h > 0) {
    width_ = w;
    height_ = h;
  }
  displayScale_ = displayScaleOf(window_, width_);
}

platform::Vec2 SdlInput::fromWindow(int x, int y) const {
  // Mouse coordinates are window points from the top-left; the game wants pixels from the
  // bottom-left (the drawable can be larger than the window on high-density screens).
  float sx = 1, sy = 1;
  if (window_) {
    int ww = 0, wh = 0;
    SDL_GetWindowSize(window_, &ww, &wh);
    if (ww > 0 && wh > 0) {
      sx = static_cast<float>(width_) / static_cast<float>(ww);
      sy = static_cast<float>(height_) / static_cast<float>(wh);
    }
  }
  return {static_cast<float>(x) * sx, static_cast<float>(height_) - static_cast<float>(y) * sy};
}

platform::Vec2 SdlInput::fromNormalised(float x, float y) const {
  return {x * static_cast<float>(width_), (1.0f - y) * static_cast<float>(height_)};
}

SdlInput::Finger* SdlInput::find(std::int64_t source) {
  for (auto& f : fingers_)
    if (f.source == source && !f.ended && !f.endNextFrame) return &f;
  return nullptr;
}

void SdlInput::begin(std::int64_t source, platform::Vec2 position) {
  if (find(source)) return;
  // The lowest id no finger on the screen holds, as phones number fingers.
  int id = 0;
  while (std::any_of(fingers_.begin(), fingers_.end(), [&](const Finger& f) { return f.id == id; }))
    ++id;
  Finger f;
  f.source = source;
  f.id = id;
  f.position = position;
  f.began = true;
  fingers_.push_back(f);
}

void SdlInput::move(std::int64_t source, platform::Vec2 position) {
  Finger* f = find(source);
  if (!f) return;
  if (f->position.x != position.x || f->position.y != position.y) f->moved = true;
  f->position = position;
}

void SdlInput::end(std::int64_t source, platform::Vec2 position) {
  Finger* f = find(source);
  if (!f) return;
  f->position = position;
  // A touch that began this frame is reported as begun now and ended in the next frame, so the
  // game sees both.
  if (f->began)
    f->endNextFrame = true;
  else
    f->ended = true;
}

void SdlInput::loseFocus() {
  // Fingers and the mouse button held while focus goes are cancelled: their release never comes.
  // One that went down in this very frame was never reported, so it simply goes.
  for (const auto& f : fingers_) {
    if (f.ended || f.began) continue;
    cancelledIds_.push_back(f.id);
    cancelledAt_.push_back(f.position);
  }
  fingers_.clear();
  held_.reset();
}

void SdlInput::handle(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT:
      quit_ = true;
      break;
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          quit_ = true;
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          hasFocus_ = false;
          loseFocus();
          break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          hasFocus_ = true;
          break;
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN:
          minimised_ = true;
          loseFocus();
          break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SHOWN:
          minimised_ = false;
          break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESIZED:
          updateSize();
          break;
        default:
          break;
      }
      break;
    case SDL_MOUSEBUTTONDOWN:
      if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT)
        begin(kMouse, fromWindow(e.button.x, e.button.y));
      break;
    case SDL_MOUSEMOTION:
      if (e.motion.which != SDL_TOUCH_MOUSEID) move(kMouse, fromWindow(e.motion.x, e.motion.y));
      break;
    case SDL_MOUSEBUTTONUP:
      if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT)
        end(kMouse, fromWindow(e.button.x, e.button.y));
      break;
    case SDL_FINGERDOWN:
      begin(e.tfinger.fingerId, fromNormalised(e.tfinger.x, e.tfinger.y));
      break;
    case SDL_FINGERMOTION:
      move(e.tfinger.fingerId, fromNormalised(e.tfinger.x, e.tfinger.y));
      break;
    case SDL_FINGERUP:
      end(e.tfinger.fingerId, fromNormalised(e.tfinger.x, e.tfinger.y));
      break;
    case SDL_KEYDOWN: {
      // F11 and Alt+Enter are the desktop's fullscreen switch, not keys of the game.
      const bool altEnter = e.key.keysym.sym == SDLK_RETURN && (e.key.keysym.mod & KMOD_ALT);
      if (e.key.keysym.sym == SDLK_F11 || altEnter) {
        if (!e.key.repeat) toggleFullscreen();
        break;
      }
      const int k = keyIndex(e.key.keysym.sym);
      if (e.key.keysym.sym == SDLK_BACKSPACE) ++backspaces_;  // held backspace repeats
      if (k < 0 || e.key.repeat) break;
      press(k);
      break;
    }
    case SDL_KEYUP:
      if (e.key.keysym.sym == SDLK_F11) break;
      if (e.key.keysym.sym == SDLK_RETURN && (e.key.keysym.mod & KMOD_ALT)) break;
      release(keyIndex(e.key.keysym.sym));
      break;
    case SDL_CONTROLLERDEVICEADDED:
      if (SDL_GameController* pad = SDL_GameControllerOpen(e.cdevice.which)) pads_.push_back(pad);
      break;
    case SDL_CONTROLLERDEVICEREMOVED: {
      // A pad pulled out with a button held lets go of it.
      for (auto it = pads_.begin(); it != pads_.end();) {
        SDL_Joystick* stick = SDL_GameControllerGetJoystick(*it);
        if (stick && SDL_JoystickInstanceID(stick) == e.cdevice.which) {
          SDL_GameControllerClose(*it);
          it = pads_.erase(it);
        } else {
          ++it;
        }
      }
      for (int k : padHeld_) release(k);
      padHeld_.clear();
      break;
    }
    case SDL_CONTROLLERBUTTONDOWN: {
      const int k = padKeyIndex(e.cbutton.button);
      if (k < 0) break;
      press(k);
      padHeld_.push_back(k);
      break;
    }
    case SDL_CONTROLLERBUTTONUP: {
      const int k = padKeyIndex(e.cbutton.button);
      if (k < 0) break;
      release(k);
      padHeld_.erase(std::remove(padHeld_.begin(), padHeld_.end(), k), padHeld_.end());
      break;
    }
    case SDL_TEXTINPUT:
      typed_ += e.text.text;
      break;
    default:
      break;
  }
}

void SdlInput::poll(InputFrame& frame) {
  // Touches reported as ended last frame are gone; the others start the frame unchanged.
  fingers_.erase(
      std::remove_if(fingers_.begin(), fingers_.end(), [](const Finger& f) { return f.ended; }),
      fingers_.end());
  for (auto& f : fingers_) {
    f.began = f.moved = false;
    if (f.endNextFrame) {
      f.endNextFrame = false;
      f.ended = true;
    }
  }
  pressed_.reset();
  released_.reset();
  typed_.clear();
  backspaces_ = 0;
  quit_ = false;

  // The stored fullscreen choice is applied once the store is open (the window opens before it).
  if (!storedFullscreenApplied_ && Services::hasCurrent()) {
    storedFullscreenApplied_ = true;
    if (platform::settings::getInt(kFullscreenKey) == 1) setFullscreen(true);
  }

  SDL_Event e;
  while (SDL_PollEvent(&e)) handle(e);

  frame.touches.clear();
  for (std::size_t i = 0; i < cancelledIds_.size(); ++i)
    frame.touches.push_back({cancelledIds_[i], platform::TouchPhase::Cancelled, cancelledAt_[i]});
  cancelledIds_.clear();
  cancelledAt_.clear();
  for (const auto& f : fingers_) {
    platform::TouchPhase phase = platform::TouchPhase::Stationary;
    if (f.began)
      phase = platform::TouchPhase::Began;
    else if (f.ended)
      phase = platform::TouchPhase::Ended;
    else if (f.moved)
      phase = platform::TouchPhase::Moved;
    frame.touches.push_back({f.id, phase, f.position});
  }
  frame.pressed = pressed_;
  frame.released = released_;
  frame.held = held_;
  frame.typedText = typed_;
  frame.backspaces = backspaces_;
  frame.quit = quit_;
  frame.focused = hasFocus_ && !minimised_;
  frame.width = width_;
  frame.height = height_;
  frame.displayScale = displayScale_;
  // While the game is paused in the background no frame runs: wait for the window system
  // (a little) instead of spinning through empty frames.
  if (!frame.focused && !frame.quit && window_) SDL_WaitEventTimeout(nullptr, 50);
}

}  // namespace velmora::engine
