#pragma once
// Resumable tasks on the main thread. A function returning Task is a coroutine that starts at once
// (its first step runs inside the call that starts it) and, at each co_await, waits without
// blocking the frame loop; the engine resumes it in the task phase of a later frame (after the
// updates, before the late updates). Tasks are fire-and-forget.

#include <cstdint>
#include <exception>

#include "platform/coroutine.hpp"

namespace velmora::platform {

// The return type of a resumable task.
struct Task {
  struct promise_type {
    Task get_return_object() noexcept { return {}; }
    coro::suspend_never initial_suspend() noexcept { return {}; }
    coro::suspend_never final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept { std::terminate(); }
  };
};

// co_await waitSeconds(s): resumes in the first frame whose game time is at least s later.
struct WaitSeconds {
  float seconds = 0;
  bool await_ready() const noexcept { return false; }
  void await_suspend(coro::coroutine_handle<> handle) const;
  void await_resume() const noexcept {}
};

// co_await nextFrame(): resumes in the task phase of the next frame.
struct NextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(coro::coroutine_handle<> handle) const;
  void await_resume() const noexcept {}
};

// Waits s seconds of game time.
inline WaitSeconds waitSeconds(float s) { return {s}; }
// Waits one frame.
inline NextFrame nextFrame() { return {}; }

}  // namespace velmora::platform
