#pragma once
// The browser's input as the engine's frames: DOM touch, mouse and key events, focus and
// visibility, and the canvas size are fed in as they come; poll() turns them into one frame's
// touches with phases, keys, text and focus, as the desktop's SDL input does. Pure state, so the
// browser backend's callbacks stay thin and this is tested on the desktop.

#include <bitset>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/runtime/backends.hpp"

namespace velmora::engine {

// The platform key for a DOM KeyboardEvent.key value; nothing for keys the game does not read.
std::optional<platform::Key> keyFromDomKey(std::string_view domKey);

class PointerInput {
 public:
  // The source id of the mouse (touch identifiers are never negative).
  static constexpr long kMouse = -1;

  // The canvas: its pixel size (what the renderer draws) and its size in CSS pixels (what event
  // coordinates are in).
  void setCanvas(int pixelWidth, int pixelHeight, double cssWidth, double cssHeight);
  // A finger (or the mouse button) went down at CSS pixels from the canvas's top-left corner.
  void down(long source, double cssX, double cssY);
  // A finger (or the mouse with its button held) moved.
  void move(long source, double cssX, double cssY);
  // A finger (or the mouse button) went up.
  void up(long source, double cssX, double cssY);
  // The browser took a finger away (touchcancel): it is reported as cancelled.
  void cancel(long source);
  // A key went down (repeat: held down and repeating).
  void keyDown(std::string_view domKey, bool repeat);
  // A key went up.
  void keyUp(std::string_view domKey);
  // Text typed (a printable key's character, UTF-8).
  void typed(std::string_view text);
  // Edits made in the page's text input, in order: characters typed (UTF-8) and "\b" for one
  // character erased.
  void editedInPage(std::string_view edits);
  // The page became hidden or visible (visibilitychange).
  void setVisible(bool visible);
  // The window lost or regained the focus (blur, focus).
  void setFocused(bool focused);

  // This frame's input from what came since the last poll.
  void poll(InputFrame& frame);

 private:
  struct Finger {
    long source;
    int id;
    platform::Vec2 position;
    bool began = false, moved = false, ended = false, endNextFrame = false;
  };
  Finger* find(long source);
  platform::Vec2 toGame(double cssX, double cssY) const;
  void dropFingers();
  void takePageEdits();

  int width_ = 1280, height_ = 720;
  double cssWidth_ = 1280, cssHeight_ = 720;
  std::vector<Finger> fingers_;  // oldest first
  std::vector<platform::Touch> cancelled_;
  std::bitset<kKeyCount> pressed_, released_, held_;
  std::string typed_;
  std::string pageEdits_;  // edits from the page's text input not yet taken into a frame
  int backspaces_ = 0;
  bool visible_ = true, focused_ = true;
};

}  // namespace velmora::engine
