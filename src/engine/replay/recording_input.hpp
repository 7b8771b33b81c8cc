#pragma once
// Records a run: passes every frame of the inner input backend through unchanged and writes what
// the game consumes from it (touches, key presses and releases, typed text, backspaces, focus and
// screen size changes, the window closing) as replay-file lines numbered by frame.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/replay/replay_script.hpp"
#include "engine/runtime/backends.hpp"

namespace velmora::engine {

// An input decorator that writes a replay file of what passes through it.
class RecordingInput : public InputBackend {
 public:
  // Receives finished lines; false when they could not be written.
  using Sink = std::function<bool(std::string_view)>;

  // Writes the header now and the events as frames are polled. The header's width and height,
  // when given, are the screen size the recording starts from.
  RecordingInput(std::unique_ptr<InputBackend> inner, const ReplayHeader& header, Sink sink);
  // Records into a new file at path (replacing one there); null with the reason in error when it
  // cannot be made.
  static std::unique_ptr<RecordingInput> toFile(const std::filesystem::path& path,
                                                std::unique_ptr<InputBackend> inner,
                                                const ReplayHeader& header, std::string& error);
  // Finishes the recording if finish() was not called.
  ~RecordingInput() override;

  void poll(InputFrame& frame) override;
  // Writes the end line and everything pending; false when any write failed. Later polls still
  // pass input through but record nothing.
  bool finish();
  // Frames polled so far.
  std::uint64_t framesPolled() const { return polled_; }

 private:
  void record(const InputFrame& frame);
  void flush();

  std::unique_ptr<InputBackend> inner_;
  Sink sink_;
  std::string pending_;
  ReplayEvent event_;
  std::uint64_t polled_ = 0;
  std::uint64_t lastFlush_ = 0;
  int width_ = 0, height_ = 0;
  bool focused_ = true;
  bool ok_ = true;
  bool finished_ = false;
};

}  // namespace velmora::engine
