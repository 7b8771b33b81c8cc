#pragma once
// Plays a replay file back: produces, frame by frame, the input that was recorded (or written by
// hand) instead of live input. A touch stays down from its "began" until its "ended" or
// "cancelled"; in frames where the file says nothing about a finger that is down, the finger is
// reported stationary where it last was. A device backend, when given, is still polled so the
// window stays responsive; only its window-closed signal is used.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/replay/replay_script.hpp"
#include "engine/runtime/backends.hpp"

namespace velmora::engine {

// An input backend that plays a replay script.
class ReplayInput : public InputBackend {
 public:
  // Plays script; device (may be null) is polled for the window closing only.
  explicit ReplayInput(ReplayScript script, std::unique_ptr<InputBackend> device = nullptr);

  void poll(InputFrame& frame) override;
  // Frames polled so far.
  std::uint64_t framesPolled() const { return polled_; }
  // Whether every event of the script has been played.
  bool done() const { return next_ == script_.events.size(); }

 private:
  struct Finger {
    int id = 0;
    platform::Vec2 position;
  };

  ReplayScript script_;
  std::unique_ptr<InputBackend> device_;
  InputFrame deviceFrame_;
  std::vector<Finger> down_;  // fingers down, oldest first
  std::size_t next_ = 0;      // the next event to play
  std::uint64_t polled_ = 0;
};

}  // namespace velmora::engine
