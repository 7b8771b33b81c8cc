#include "engine/web/browser/html5_input.hpp"

#include <emscripten/html5.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace velmora::engine {

namespace {

Html5Input& self(void* user) { return *static_cast<Html5Input*>(user); }

// The page's text input (web/page.js): whether it has the focus, so keys typed into it are its
// own and not typed twice.
EM_JS(int, velmora_typing_in_page, (), {
  return window.velmoraTyping && window.velmoraTyping.focused() ? 1 : 0;
});

// What was typed into the page's text input since the last call ("\b": one character erased),
// then cleared; 0 when nothing was.
EM_JS(char*, velmora_take_page_text, (), {
  const text = window.velmoraTyping ? window.velmoraTyping.take() : "";
  return text ? allocateUTF8(text) : 0;
});

// Asks the page to give its text input the focus (a phone then shows its keyboard) or take it away.
EM_JS(void, velmora_want_page_text, (int wanted), {
  if (window.velmoraTyping) window.velmoraTyping.want(wanted !== 0);
});

EM_BOOL onTouch(int type, const EmscriptenTouchEvent* e, void* user) {
  Html5Input& input = self(user);
  if (type == EMSCRIPTEN_EVENT_TOUCHSTART) input.gesture();
  for (int i = 0; i < e->numTouches; ++i) {
    const EmscriptenTouchPoint& t = e->touches[i];
    if (!t.isChanged) continue;
    const long id = t.identifier;
    switch (type) {
      case EMSCRIPTEN_EVENT_TOUCHSTART:
        input.state().down(id, t.targetX, t.targetY);
        break;
      case EMSCRIPTEN_EVENT_TOUCHMOVE:
        input.state().move(id, t.targetX, t.targetY);
        break;
      case EMSCRIPTEN_EVENT_TOUCHEND:
        input.state().up(id, t.targetX, t.targetY);
        break;
      default:
        input.state().cancel(id);
        break;
    }
  }
  // Handled here: no scrolling, zooming or mouse events made from the touch.
  return EM_TRUE;
}

EM_BOOL onMouse(int type, const EmscriptenMouseEvent* e, void* user) {
  Html5Input& input = self(user);
  if (e->button != 0 && type != EMSCRIPTEN_EVENT_MOUSEMOVE) return EM_FALSE;
  switch (type) {
    case EMSCRIPTEN_EVENT_MOUSEDOWN:
      input.gesture();
      input.state().down(PointerInput::kMouse, e->targetX, e->targetY);
      break;
    case EMSCRIPTEN_EVENT_MOUSEMOVE:
      input.state().move(PointerInput::kMouse, e->targetX, e->targetY);
      break;
    default:
      input.state().up(PointerInput::kMouse, e->targetX, e->targetY);
      break;
  }
  return EM_TRUE;
}

EM_BOOL onKey(int type, const EmscriptenKeyboardEvent* e, void* user) {
  Html5Input& input = self(user);
  if (e->ctrlKey || e->metaKey || e->altKey) return EM_FALSE;  // the browser's own shortcuts
  // Keys typed into the page's text input edit it (its text comes in with the next poll); only
  // the keys that are no text (Enter, Escape, ...) reach the game as keys, and none is taken
  // from the input.
  if (velmora_typing_in_page()) {
    if (std::strcmp(e->key, "Backspace") == 0) return EM_FALSE;
    if (type == EMSCRIPTEN_EVENT_KEYDOWN)
      input.state().keyDown(e->key, e->repeat);
    else
      input.state().keyUp(e->key);
    return EM_FALSE;
  }
  if (type == EMSCRIPTEN_EVENT_KEYDOWN) {
    input.gesture();
    input.state().keyDown(e->key, e->repeat);
    // A printable key types its character (for the name field).
    const std::size_t n = std::strlen(e->key);
    if (n > 0 && n <= 4 && static_cast<unsigned char>(e->key[0]) >= 0x20 &&
        !(n == 1 && e->key[0] == 0x7f) &&
        (n == 1 || static_cast<unsigned char>(e->key[0]) >= 0x80))
      input.state().typed(e->key);
  } else {
    input.state().keyUp(e->key);
  }
  // Keys the game reads are its own; the rest (F5, Tab, ...) stay the browser's.
  return keyFromDomKey(e->key) ? EM_TRUE : EM_FALSE;
}

EM_BOOL onFocus(int type, const EmscriptenFocusEvent*, void* user) {
  self(user).state().setFocused(type != EMSCRIPTEN_EVENT_BLUR);
  return EM_FALSE;
}

EM_BOOL onVisibility(int, const EmscriptenVisibilityChangeEvent* e, void* user) {
  self(user).state().setVisible(!e->hidden);
  return EM_FALSE;
}

}  // namespace

Html5Input::Html5Input(std::string canvasSelector, std::function<void()> onFirstGesture)
    : canvas_(std::move(canvasSelector)), onFirstGesture_(std::move(onFirstGesture)) {
  const char* c = canvas_.c_str();
  emscripten_set_touchstart_callback(c, this, EM_TRUE, onTouch);
  emscripten_set_touchmove_callback(c, this, EM_TRUE, onTouch);
  emscripten_set_touchend_callback(c, this, EM_TRUE, onTouch);
  emscripten_set_touchcancel_callback(c, this, EM_TRUE, onTouch);
  emscripten_set_mousedown_callback(c, this, EM_TRUE, onMouse);
  // Moves and the release are followed past the canvas's edge, as a held finger is.
  emscripten_set_mousemove_callback(c, this, EM_TRUE, onMouse);
  emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE, onMouse);
  emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE, onKey);
  emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE, onKey);
  emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE, onFocus);
  emscripten_set_focus_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE, onFocus);
  emscripten_set_visibilitychange_callback(this, EM_TRUE, onVisibility);
  EmscriptenVisibilityChangeEvent visibility;
  if (emscripten_get_visibility_status(&visibility) == EMSCRIPTEN_RESULT_SUCCESS)
    state_.setVisible(!visibility.hidden);
}

Html5Input::~Html5Input() {
  const char* c = canvas_.c_str();
  emscripten_set_touchstart_callback(c, nullptr, EM_TRUE, nullptr);
  emscripten_set_touchmove_callback(c, nullptr, EM_TRUE, nullptr);
  emscripten_set_touchend_callback(c, nullptr, EM_TRUE, nullptr);
  emscripten_set_touchcancel_callback(c, nullptr, EM_TRUE, nullptr);
  emscripten_set_mousedown_callback(c, nullptr, EM_TRUE, nullptr);
  emscripten_set_mousemove_callback(c, nullptr, EM_TRUE, nullptr);
  emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, nullptr);
  emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, nullptr);
  emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, nullptr);
  emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, nullptr);
  emscripten_set_focus_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, nullptr);
  emscripten_set_visibilitychange_callback(nullptr, EM_TRUE, nullptr);
}

void Html5Input::gesture() {
  if (gestured_) return;
  gestured_ = true;
  if (onFirstGesture_) onFirstGesture_();
}

void Html5Input::setTextWanted(bool wanted) {
  if (wanted == textWanted_) return;
  textWanted_ = wanted;
  velmora_want_page_text(wanted ? 1 : 0);
}

void Html5Input::poll(InputFrame& frame) {
  if (char* text = velmora_take_page_text()) {
    state_.editedInPage(text);
    std::free(text);
  }
  int w = 0, h = 0;
  double cssW = 0, cssH = 0;
  emscripten_get_canvas_element_size(canvas_.c_str(), &w, &h);
  emscripten_get_element_css_size(canvas_.c_str(), &cssW, &cssH);
  state_.setCanvas(w, h, cssW, cssH);
  state_.poll(frame);
}

}  // namespace velmora::engine
