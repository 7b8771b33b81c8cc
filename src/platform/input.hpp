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
  // Interface pixels from the bottom-left corner, y up.
  Vec2 position;
  // The finger went down on an interface element that catches the pointer (a button, a field):
  // the press belongs to that element, not to the game.
  bool onInterface = false;
};

// Keys the game reads.
// Back is the phone's back key (the browser's back key on desktops).
enum class Key {
  Escape, Return, Space, Left, Right, Up, Down, Num1, Num2, Num3, Backspace, P, Back,
  TurnLeft,   // a game pad's left shoulder: turns the character like the left rotate button
  TurnRight,  // the right shoulder, like the right rotate button
};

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
// Screen width in interface pixels (device pixels divided by the display's scale).
int screenWidth();
// Screen height in interface pixels.
int screenHeight();
// Device pixels per interface pixel: 1 on ordinary displays, 2 on a display of double density.
float displayScale();
// True in the first frame after the window came back from the background (no time passes in
// that frame, so the game can pause before anything moves).
bool focusRegained();

// Synthetic input for built-in players (the autoplay): what is queued here joins the input of the
// next frame as if a finger or the keyboard had produced it, before interface events are handled.
// Queues a touch with its phase and position; the same finger id across frames is one finger.
void injectTouch(Touch touch);
// Queues a key going down (down true: pressed and then held) or up (released) for the next frame.
void injectKey(Key key, bool down);
}  // namespace input

}  // namespace velmora::platform
