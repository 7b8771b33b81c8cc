/*
 * Turns each polled frame into replay lines: size and focus are written only when they differ from
 * the last recorded values, the rest whenever it occurs. Lines gather in pending_ until flush
 * hands them to the sink, and a failed write is remembered in ok_. finish appends the end line and
 * drops the sink, after which poll only forwards input.
 */
#include "engine/replay/recording_input.hpp"

#include <cerrno>
#include <cstring>

namespace velmora::engine {

namespace {

// Lines are handed on at least this often (in frames), so a crash loses at most about a second.
constexpr std::uint64_t kFlushFrames = 60;
// ... or as soon as this much is waiting.
constexpr std::size_t kFlushBytes = 16 * 1024;

}  // namespace

// Without a size in the header the start is 0 x 0, so the first frame with a real size records a
// Resize.
RecordingInput::RecordingInput(std::unique_ptr<InputBackend> inner, const ReplayHeader& header,
                               Sink sink)
    : inner_(std::move(inner)), sink_(std::move(sink)) {
  width_ = header.width.value_or(0);
  height_ = header.height.value_or(0);
  appendHeaderLine(pending_, header);
  flush();
}

std::unique_ptr<RecordingInput> RecordingInput::toFile(const std::filesystem::path& path,
                                                       std::unique_ptr<InputBackend> inner,
                                                       const ReplayHeader& header,
                                                       std::string& error) {
  // Shared because std::function must be copyable; the file closes with the last copy of the sink.
  // The deleter also runs for a null pointer, hence its check.
  std::shared_ptr<std::FILE> file(std::fopen(path.c_str(), "wb"), [](std::FILE* f) {
    if (f) std::fclose(f);
  });
  if (!file) {
    error = path.string() + ": cannot write the recording: " + std::strerror(errno);
    return nullptr;
  }
  // Flushing each batch makes a write error show up in this result instead of staying hidden in
  // the stdio buffer.
  Sink sink = [file](std::string_view lines) {
    return std::fwrite(lines.data(), 1, lines.size(), file.get()) == lines.size() &&
           std::fflush(file.get()) == 0;
  };
  return std::make_unique<RecordingInput>(std::move(inner), header, std::move(sink));
}

RecordingInput::~RecordingInput() { finish(); }

void RecordingInput::poll(InputFrame& frame) {
  if (inner_) inner_->poll(frame);
  if (finished_) return;
  // Counted before recording, so the first frame is number 1.
  ++polled_;
  record(frame);
  // Quiet frames don't move lastFlush_: after a flush at frame 10, an event at frame 200 goes out
  // in the same poll.
  if (pending_.size() >= kFlushBytes || (!pending_.empty() && polled_ - lastFlush_ >= kFlushFrames))
    flush();
}

void RecordingInput::record(const InputFrame& frame) {
  // One event is reused and keeps old values, so each branch must set its kind and fields before
  // appending.
  ReplayEvent& e = event_;
  e.frame = polled_;
  // The window's size and focus first: they hold for the rest of the frame's input.
  if (frame.width != width_ || frame.height != height_) {
    e.kind = ReplayEvent::Kind::Resize;
    e.width = frame.width;
    e.height = frame.height;
    appendEventLine(pending_, e);
    width_ = frame.width;
    height_ = frame.height;
  }
  if (frame.focused != focused_) {
    e.kind = ReplayEvent::Kind::Focus;
    e.down = frame.focused;
    appendEventLine(pending_, e);
    focused_ = frame.focused;
  }
  e.kind = ReplayEvent::Kind::Touch;
  for (const platform::Touch& touch : frame.touches) {
    e.touch = touch;
    appendEventLine(pending_, e);
  }
  if (frame.pressed.any() || frame.released.any()) {
    e.kind = ReplayEvent::Kind::Key;
    for (std::size_t k = 0; k < static_cast<std::size_t>(kKeyCount); ++k) {
      bool pressed = frame.pressed.test(k), released = frame.released.test(k);
      if (!pressed && !released) continue;
      // A quick tap ends with the key not held and is written press, release; a key let go and
      // pressed again is held and is written release, press.
      e.key = static_cast<platform::Key>(k);
      // Both in one frame: the order that leaves the key as it is held now.
      bool downLast = pressed && (!released || frame.held.test(k));
      if (released && downLast) {
        e.down = false;
        appendEventLine(pending_, e);
      }
      if (pressed) {
        e.down = true;
        appendEventLine(pending_, e);
      }
      if (released && !downLast) {
        e.down = false;
        appendEventLine(pending_, e);
      }
    }
  }
  if (!frame.typedText.empty()) {
    e.kind = ReplayEvent::Kind::Text;
    e.text = frame.typedText;
    appendEventLine(pending_, e);
  }
  if (frame.backspaces > 0) {
    e.kind = ReplayEvent::Kind::Backspace;
    e.count = frame.backspaces;
    appendEventLine(pending_, e);
  }
  if (frame.quit) {
    e.kind = ReplayEvent::Kind::Quit;
    appendEventLine(pending_, e);
  }
}

void RecordingInput::flush() {
  // A failed batch is dropped, not retried, and ok_ stays false from then on.
  if (!pending_.empty() && sink_ && !sink_(pending_)) ok_ = false;
  pending_.clear();
  lastFlush_ = polled_;
}

bool RecordingInput::finish() {
  // A repeated call, such as the destructor's after an explicit finish, returns the same result
  // and adds no second end line.
  if (finished_) return ok_;
  finished_ = true;
  appendEndLine(pending_, polled_);
  flush();
  sink_ = nullptr;  // closes a file sink
  return ok_;
}

}  // namespace velmora::engine
