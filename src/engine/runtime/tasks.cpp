/*
 * Parks suspended coroutines in one list, each with the condition it waits for, and goes through
 * that list on every resumeReady call to resume, keep or destroy them. The awaitables at the end
 * read game time, frame number and current owner from the running Runtime and store the handle
 * here. From then on the list is responsible for the coroutine frame until it is resumed or
 * destroyed.
 */
#include "engine/runtime/tasks.hpp"

#include <utility>

#include "engine/runtime/runtime.hpp"
#include "platform/task.hpp"

namespace velmora::engine {

TaskScheduler::~TaskScheduler() { clear(); }

void TaskScheduler::waitUntilTime(coro::coroutine_handle<> handle, double until,
                                  std::uint32_t owner) {
  waiting_.push_back({handle, Kind::Time, until, 0, {}, owner});
}

void TaskScheduler::waitNextFrame(coro::coroutine_handle<> handle, std::uint64_t frame,
                                  std::uint32_t owner) {
  waiting_.push_back({handle, Kind::Frame, 0, frame, {}, owner});
}

void TaskScheduler::waitUntil(coro::coroutine_handle<> handle, std::function<bool()> predicate,
                              std::uint32_t owner) {
  waiting_.push_back({handle, Kind::Predicate, 0, 0, std::move(predicate), owner});
}

void TaskScheduler::resumeReady(double gameTime, std::uint64_t frame,
                                const std::function<bool(std::uint32_t)>& ownerAlive,
                                const std::function<void(std::uint32_t)>& setOwner) {
  // Take the current waiters out first: a resumed task that waits again joins waiting_ anew
  // and is looked at in the next frame, behind the ones still waiting from before.
  std::vector<Waiting> current = std::move(waiting_);
  // A moved-from vector has no guaranteed contents, so it is emptied before resumed tasks push
  // into it.
  waiting_.clear();
  ready_.clear();
  for (Waiting& w : current) {
    bool over = false;
    switch (w.kind) {
      case Kind::Time:
        over = gameTime >= w.until;
        break;
      case Kind::Frame:
        // Strictly later: a task parked in frame 10 stays parked while the frame is still 10 and
        // resumes at 11.
        over = frame > w.frame;
        break;
      case Kind::Predicate:
        over = w.predicate();
        break;
    }
    if (!over) {
      ready_.push_back(std::move(w));  // still waiting
      continue;
    }
    if (w.owner != 0 && !ownerAlive(w.owner)) {
      w.handle.destroy();
      continue;
    }
    setOwner(w.owner);
    w.handle.resume();
    setOwner(0);
  }
  // With A, B and C waiting, if only B resumes and then waits again, the list becomes A, C, B.
  for (Waiting& w : waiting_) ready_.push_back(std::move(w));
  waiting_.swap(ready_);
  ready_.clear();
}

void TaskScheduler::clear() {
  // Detached first, so destructors run by destroy() cannot disturb the loop if they reach this
  // scheduler.
  std::vector<Waiting> all = std::move(waiting_);
  waiting_.clear();
  for (Waiting& w : all) w.handle.destroy();
}

void suspendUntil(coro::coroutine_handle<> handle, std::function<bool()> predicate) {
  Runtime* rt = Runtime::current();
  if (!rt) {
    handle.destroy();
    return;
  }
  rt->tasks().waitUntil(handle, std::move(predicate), rt->currentOwner());
}

}  // namespace velmora::engine

namespace velmora::platform {

void WaitSeconds::await_suspend(coro::coroutine_handle<> handle) const {
  engine::Runtime* rt = engine::Runtime::current();
  if (!rt) {
    // The frame may hold this awaitable, so none of its members are read after destroy().
    handle.destroy();
    return;
  }
  rt->tasks().waitUntilTime(handle, static_cast<double>(rt->gameTime()) + seconds,
                            rt->currentOwner());
}

void NextFrame::await_suspend(coro::coroutine_handle<> handle) const {
  engine::Runtime* rt = engine::Runtime::current();
  if (!rt) {
    handle.destroy();
    return;
  }
  rt->tasks().waitNextFrame(handle, rt->frameNumber(), rt->currentOwner());
}

}  // namespace velmora::platform
