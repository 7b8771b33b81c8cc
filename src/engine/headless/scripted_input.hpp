#pragma once
// Input for tests and headless runs: a script of what happens in which frame. Frames are counted
// by poll calls from 1. Unscripted frames have no touches and no key changes; a key pressed stays
// held until it is released. The screen size and focus can be scripted too.

#include <map>
#include <string>
#include <vector>

#include "engine/runtime/backends.hpp"

namespace velmora::engine {

// Scripted touches, keys, text and window events per frame.
class ScriptedInput : public InputBackend {
 public:
  // A touch in frame (phase and position as given).
  void touch(int frame, int fingerId, platform::TouchPhase phase, platform::Vec2 position);
  // A tap: Began in frame, Ended in frame + 1, at the same position.
  void tap(int frame, platform::Vec2 position, int fingerId = 0);
  // The key goes down in frame (and is held until released).
  void press(int frame, platform::Key key);
  // The key goes up in frame.
  void release(int frame, platform::Key key);
  // Text typed in frame.
  void type(int frame, std::string text);
  // Backspace presses in frame.
  void backspace(int frame, int count = 1);
  // The window loses (false) or regains (true) focus in frame.
  void focus(int frame, bool focused);
  // The window is closed in frame.
  void quit(int frame);
  // The screen size (device pixels) from frame on.
  void resize(int frame, int width, int height);
  // The display's scale (device pixels per interface pixel) from frame on.
  void displayScale(int frame, float scale);

  void poll(InputFrame& frame) override;
  // Frames polled so far.
  int framesPolled() const { return polled_; }

 private:
  struct Step {
    std::vector<platform::Touch> touches;
    std::vector<platform::Key> pressed, released;
    std::string text;
    int backspaces = 0;
    int focus = -1;  // -1: unchanged
    bool quit = false;
    int width = 0, height = 0;
    float displayScale = 0;  // 0: unchanged
  };
  std::map<int, Step> steps_;
  int polled_ = 0;
};

}  // namespace velmora::engine
