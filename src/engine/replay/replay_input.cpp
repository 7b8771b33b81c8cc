/*
 * Plays a script back by adding to each polled frame the events that have come due. next_ marks
 * the first event not yet played, and down_ holds the fingers still touching with their last
 * positions, so that a finger the script is silent about is still reported. Of a device's input
 * only the quit request gets through.
 */
#include "engine/replay/replay_input.hpp"

#include <algorithm>
#include <limits>

namespace velmora::engine {

ReplayInput::ReplayInput(ReplayScript script, std::unique_ptr<InputBackend> device)
    : script_(std::move(script)), device_(std::move(device)) {}

void ReplayInput::poll(InputFrame& frame) {
  if (device_) {
    // Cleared before each poll so that input nobody reads doesn't pile up in this reused frame.
    deviceFrame_.touches.clear();
    deviceFrame_.pressed.reset();
    deviceFrame_.released.reset();
    deviceFrame_.typedText.clear();
    deviceFrame_.backspaces = 0;
    device_->poll(deviceFrame_);
    frame.quit = frame.quit || deviceFrame_.quit;
  }
  ++polled_;
  const std::vector<ReplayEvent>& events = script_.events;
  // Events next_ to end - 1 are due. The scan stops at the first later frame number, so the events
  // must be sorted by frame.
  std::size_t end = next_;
  while (end < events.size() && events[end].frame <= polled_) ++end;

  // Fingers that are down and not mentioned this frame are held still; they are older than any
  // finger the file mentions, so they come first.
  for (const Finger& finger : down_) {
    // Runs before the events are applied, so down_ still describes the end of the previous frame;
    // a finger that begins now isn't reported twice.
    bool mentioned = false;
    for (std::size_t i = next_; i < end && !mentioned; ++i)
      mentioned =
          events[i].kind == ReplayEvent::Kind::Touch && events[i].touch.fingerId == finger.id;
    if (!mentioned)
      frame.touches.push_back({finger.id, platform::TouchPhase::Stationary, finger.position});
  }

  for (; next_ < end; ++next_) {
    const ReplayEvent& e = events[next_];
    switch (e.kind) {
      case ReplayEvent::Kind::Touch: {
        frame.touches.push_back(e.touch);
        auto it = std::find_if(down_.begin(), down_.end(),
                               [&](const Finger& f) { return f.id == e.touch.fingerId; });
        switch (e.touch.phase) {
          case platform::TouchPhase::Began:
            // A second Began for a finger already down only moves it, keeping one entry per id.
            if (it == down_.end())
              down_.push_back({e.touch.fingerId, e.touch.position});
            else
              it->position = e.touch.position;
            break;
          case platform::TouchPhase::Moved:
          case platform::TouchPhase::Stationary:
            // A move of a finger that never began is passed on above but not tracked.
            if (it != down_.end()) it->position = e.touch.position;
            break;
          case platform::TouchPhase::Ended:
          case platform::TouchPhase::Cancelled:
            if (it != down_.end()) down_.erase(it);
            break;
        }
        break;
      }
      case ReplayEvent::Kind::Key: {
        auto k = static_cast<std::size_t>(e.key);
        if (e.down) {
          // held changes only on key events, so a key stays down between them only if the caller
          // keeps held from poll to poll.
          frame.pressed.set(k);
          frame.held.set(k);
        } else {
          frame.released.set(k);
          frame.held.reset(k);
        }
        break;
      }
      case ReplayEvent::Kind::Text:
        frame.typedText += e.text;
        break;
      case ReplayEvent::Kind::Backspace:
        // Compares against the room left, as adding first could overflow: with 2 already counted,
        // any count above the maximum minus 2 gives the maximum.
        frame.backspaces = e.count > std::numeric_limits<int>::max() - frame.backspaces
                               ? std::numeric_limits<int>::max()
                               : frame.backspaces + e.count;
        break;
      case ReplayEvent::Kind::Focus:
        frame.focused = e.down;
        break;
      case ReplayEvent::Kind::Resize:
        frame.width = e.width;
        frame.height = e.height;
        break;
      case ReplayEvent::Kind::Quit:
        frame.quit = true;
        break;
    }
  }
}

}  // namespace velmora::engine
