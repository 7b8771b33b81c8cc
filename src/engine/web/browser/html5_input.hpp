#pragma once
// The input backend of the WebAssembly build: HTML5 touch events (every finger with its phase),
// the mouse as one touch, keys, and blur/focus and visibilitychange as the focus the game pauses
// without. The first touch, click or key also unlocks the page's sound, as browsers require.
// A phone has no keys: while the game wants text, the page's own text input ("typing") holds
// the focus, which brings up the on-screen keyboard, and what is typed there comes in each frame.

#include <functional>
#include <string>

#include "engine/runtime/backends.hpp"
#include "engine/web/pointer_input.hpp"

namespace velmora::engine {

class Html5Input : public InputBackend {
 public:
  // Listens on the canvas named by a CSS selector (touch, mouse) and on the window (keys, focus)
  // and the document (visibility); onFirstGesture runs inside the first user gesture's event.
  Html5Input(std::string canvasSelector, std::function<void()> onFirstGesture);
  ~Html5Input() override;
  Html5Input(const Html5Input&) = delete;
  Html5Input& operator=(const Html5Input&) = delete;

  void poll(InputFrame& frame) override;

  // The state the callbacks feed (for the callbacks themselves).
  PointerInput& state() { return state_; }
  // Runs the first-gesture action once.
  void gesture();
  // Whether a text field of the game has the keyboard focus: the page's text input takes the
  // focus (and a phone shows its keyboard) or gives it back. Only a change reaches the page.
  void setTextWanted(bool wanted);

 private:
  std::string canvas_;
  PointerInput state_;
  std::function<void()> onFirstGesture_;
  bool gestured_ = false;
  bool textWanted_ = false;
};

}  // namespace velmora::engine
