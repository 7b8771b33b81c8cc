/*
 * Keeps a script of input keyed by frame number and plays it back into the frame handed to poll.
 * The scripting calls create the entry for their frame on first use, then add to its lists, text
 * and counts or overwrite its single values. Each poll advances the counter by one and applies the
 * entry with that number, if there is one.
 */
#include "engine/headless/scripted_input.hpp"

namespace velmora::engine {

void ScriptedInput::touch(int frame, int fingerId, platform::TouchPhase phase,
                          platform::Vec2 position) {
  steps_[frame].touches.push_back({fingerId, phase, position});
}

void ScriptedInput::tap(int frame, platform::Vec2 position, int fingerId) {
  touch(frame, fingerId, platform::TouchPhase::Began, position);
  touch(frame + 1, fingerId, platform::TouchPhase::Ended, position);
}

void ScriptedInput::press(int frame, platform::Key key) { steps_[frame].pressed.push_back(key); }

void ScriptedInput::release(int frame, platform::Key key) { steps_[frame].released.push_back(key); }

void ScriptedInput::type(int frame, std::string text) { steps_[frame].text += text; }

void ScriptedInput::backspace(int frame, int count) { steps_[frame].backspaces += count; }

void ScriptedInput::focus(int frame, bool focused) { steps_[frame].focus = focused ? 1 : 0; }

void ScriptedInput::quit(int frame) { steps_[frame].quit = true; }

void ScriptedInput::resize(int frame, int width, int height) {
  steps_[frame].width = width;
  steps_[frame].height = height;
}

void ScriptedInput::displayScale(int frame, float scale) { steps_[frame].displayScale = scale; }

void ScriptedInput::poll(InputFrame& frame) {
  // Counted before the lookup, so the first call plays frame 1 and an entry at frame 0 is never
  // reached.
  ++polled_;
  auto it = steps_.find(polled_);
  // The passed frame stays untouched here, so keys held earlier remain held only if the caller
  // carries them over.
  if (it == steps_.end()) return;
  const Step& step = it->second;
  frame.touches = step.touches;
  for (platform::Key key : step.pressed) {
    auto k = static_cast<std::size_t>(key);
    frame.pressed.set(k);
    frame.held.set(k);
  }
  // Releases come after presses: a key scripted for both in one frame sets both bits but ends up
  // not held.
  for (platform::Key key : step.released) {
    auto k = static_cast<std::size_t>(key);
    frame.released.set(k);
    frame.held.reset(k);
  }
  frame.typedText = step.text;
  frame.backspaces = step.backspaces;
  if (step.focus >= 0) frame.focused = step.focus == 1;
  frame.quit = frame.quit || step.quit;
  if (step.width > 0 && step.height > 0) {
    frame.width = step.width;
    frame.height = step.height;
  }
  if (step.displayScale > 0) frame.displayScale = step.displayScale;
}

}  // namespace velmora::engine
