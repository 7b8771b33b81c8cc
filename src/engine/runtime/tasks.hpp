#pragma once
// Resumable tasks: coroutines waiting for game time, the next frame, or a condition. The runtime
// resumes them once per frame in the task phase (after the updates, before the late updates).
// A task that was suspended while a behaviour of some object ran belongs to that object; when the
// object is gone by the time the task could resume, the task is dropped instead of resumed.

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/coroutine.hpp"

namespace velmora::engine {

// Suspends handle until predicate() is true; checked in the task phase of every later frame.
// Use from await_suspend of an awaitable (the HTTP calls do).
void suspendUntil(coro::coroutine_handle<> handle, std::function<bool()> predicate);

// The waiting coroutines of one runtime.
class TaskScheduler {
 public:
  TaskScheduler() = default;
  ~TaskScheduler();
  TaskScheduler(const TaskScheduler&) = delete;
  TaskScheduler& operator=(const TaskScheduler&) = delete;

  // Waits until game time reaches `until`.
  void waitUntilTime(coro::coroutine_handle<> handle, double until, std::uint32_t owner);
  // Waits for the task phase of a later frame than `frame`.
  void waitNextFrame(coro::coroutine_handle<> handle, std::uint64_t frame, std::uint32_t owner);
  // Waits until predicate() holds.
  void waitUntil(coro::coroutine_handle<> handle, std::function<bool()> predicate,
                 std::uint32_t owner);

  // Resumes, in the order they began waiting, the tasks whose wait is over. Tasks that begin
  // waiting during this call wait at least until the next call. ownerAlive(owner) tells whether a
  // task's object still exists (owner 0: no object); setOwner is told whose task is running.
  void resumeReady(double gameTime, std::uint64_t frame,
                   const std::function<bool(std::uint32_t)>& ownerAlive,
                   const std::function<void(std::uint32_t)>& setOwner);
  // Drops every waiting task (their coroutine frames are destroyed).
  void clear();
  // Number of waiting tasks.
  std::size_t waiting() const { return waiting_.size(); }

 private:
  enum class Kind { Time, Frame, Predicate };
  struct Waiting {
    coro::coroutine_handle<> handle;
    Kind kind;
    double until = 0;
    std::uint64_t frame = 0;
    std::function<bool()> predicate;
    std::uint32_t owner = 0;
  };
  std::vector<Waiting> waiting_;
  std::vector<Waiting> ready_;
};

}  // namespace velmora::engine
