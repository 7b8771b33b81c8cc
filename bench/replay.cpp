// Cost per frame of recording the input (to a real file) and of replaying it, for a quiet frame
// and for a busy one (a finger held down, a key going down or up, every frame), and the cost of
// reading a recording per line.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <variant>

#include "engine/replay/recording_input.hpp"
#include "engine/replay/replay_input.hpp"
#include "engine/replay/replay_script.hpp"

namespace {

using velmora::engine::InputBackend;
using velmora::engine::InputFrame;
using velmora::engine::RecordingInput;
using velmora::engine::ReplayEvent;
using velmora::engine::ReplayHeader;
using velmora::engine::ReplayInput;
using velmora::engine::ReplayScript;
using velmora::platform::Key;
using velmora::platform::TouchPhase;

// A device that reports nothing, or a held finger and a space key changing every frame.
class Device : public InputBackend {
 public:
  explicit Device(bool busy) : busy_(busy) {}
  void poll(InputFrame& frame) override {
    if (!busy_) return;
    frame.touches.push_back(
        {0, frames_ == 0 ? TouchPhase::Began : TouchPhase::Stationary, {853.3333f, 72.25f}});
    auto space = static_cast<std::size_t>(Key::Space);
    (frames_ % 2 ? frame.released : frame.pressed).set(space);
    frame.held.set(space, frames_ % 2 == 0);
    ++frames_;
  }

 private:
  bool busy_;
  long long frames_ = 0;
};

void clearFrame(InputFrame& frame) {
  frame.touches.clear();
  frame.pressed.reset();
  frame.released.reset();
  frame.typedText.clear();
  frame.backspaces = 0;
}

std::filesystem::path recordingPath() {
  return std::filesystem::temp_directory_path() /
         ("velmora-bench-replay-" + std::to_string(::getpid()) + ".jsonl");
}

void BM_RecordFrame(benchmark::State& state) {
  const bool busy = state.range(0) != 0;
  std::string error;
  ReplayHeader header;
  header.seed = 1;
  auto recorder =
      RecordingInput::toFile(recordingPath(), std::make_unique<Device>(busy), header, error);
  if (!recorder) {
    state.SkipWithError(error.c_str());
    return;
  }
  InputFrame frame;
  for (auto _ : state) {
    clearFrame(frame);
    recorder->poll(frame);
    benchmark::DoNotOptimize(frame);
  }
  if (!recorder->finish()) state.SkipWithError("the recording was not written");
  state.SetLabel(busy ? "busy frames" : "quiet frames");
  std::filesystem::remove(recordingPath());
}
BENCHMARK(BM_RecordFrame)->Arg(0)->Arg(1);

// A script of `frames` frames: quiet, or with a finger and the space key as the busy device.
ReplayScript script(long long frames, bool busy) {
  ReplayScript s;
  for (long long f = 1; busy && f <= frames; ++f) {
    ReplayEvent touch;
    touch.frame = static_cast<std::uint64_t>(f);
    touch.touch = {0, f == 1 ? TouchPhase::Began : TouchPhase::Stationary, {853.3333f, 72.25f}};
    s.events.push_back(touch);
    ReplayEvent key;
    key.kind = ReplayEvent::Kind::Key;
    key.frame = touch.frame;
    key.down = f % 2 == 1;
    s.events.push_back(key);
  }
  s.endFrame = static_cast<std::uint64_t>(frames);
  return s;
}

void BM_ReplayFrame(benchmark::State& state) {
  const bool busy = state.range(0) != 0;
  constexpr long long kFrames = 1 << 16;
  const ReplayScript full = script(kFrames, busy);
  auto replay = std::make_unique<ReplayInput>(full);
  long long polled = 0;
  InputFrame frame;
  for (auto _ : state) {
    if (polled == kFrames) {
      state.PauseTiming();
      replay = std::make_unique<ReplayInput>(full);
      polled = 0;
      state.ResumeTiming();
    }
    clearFrame(frame);
    replay->poll(frame);
    ++polled;
    benchmark::DoNotOptimize(frame);
  }
  state.SetLabel(busy ? "busy frames" : "quiet frames");
}
BENCHMARK(BM_ReplayFrame)->Arg(0)->Arg(1);

void BM_ReadRecordingPerLine(benchmark::State& state) {
  std::string text;
  velmora::engine::appendHeaderLine(text, ReplayHeader{});
  const ReplayScript busy = script(4096, true);
  for (const ReplayEvent& event : busy.events) velmora::engine::appendEventLine(text, event);
  for (auto _ : state) {
    auto result = velmora::engine::readReplayScript(text);
    benchmark::DoNotOptimize(result);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long long>(busy.events.size()));
}
BENCHMARK(BM_ReadRecordingPerLine);

}  // namespace
