#pragma once
// Touches, keys and the screen size for the current frame.

#include <cstdint>

#include "platform/math.hpp"

namespace velmora::platform {

// Phase of a touch in this frame.
enum class TouchPhase { Began, Moved, Stationary, Ended, Cancelled };

// One finger on the screen (the mouse acts as one touch).
struct Touch {
  // Stable id of the finger while it is down.
  int fingerId = 0;
  // What happened to it this frame.
  TouchPhase phase = TouchPhase::Began;
  // Screen pixels from the bottom-left corner, y up.
  Vec2 position;
};

// Keys the game reads.
enum class Key { Escape, Return, Space, Left, Right, Up, Down, Num1, Num2, Num3, Backspace };

namespace input {
// Number of touches in this frame.
int touchCount();
// Touch i in the engine's order (the oldest finger first).
Touch touch(int i);
// The key went down this frame.
bool keyPressed(Key key);
// The key went up this frame.
bool keyReleased(Key key);
// The key is held.
bool keyHeld(Key key);
// Screen width in pixels.
int screenWidth();
// Screen height in pixels.
int screenHeight();

// Synthetic input for built-in players (the autoplay): what is queued here joins the input of the
// next frame as if a finger or the keyboard had produced it, before interface events are handled.
// Queues a touch with its phase and position; the same finger id across frames is one finger.
void injectTouch(Touch touch);
// Queues a key going down (down true: pressed and then held) or up (released) for the next frame.
void injectKey(Key key, bool down);
}  // namespace input

}  // namespace velmora::platform
