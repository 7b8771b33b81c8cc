// Fuzz target of the replay reader: any bytes give either a script or one error with a line
// number, never a crash. A script that was read is written out again and must read back to the
// same script, and a short one is played through the replay input to its end.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

#include "engine/replay/replay_input.hpp"
#include "engine/replay/replay_script.hpp"

namespace {

using velmora::engine::ReplayEvent;
using velmora::engine::ReplayScript;

// Parses the input once and follows whichever alternative comes back. An error only has its line
// number and message checked; a script goes through writing, rereading and a field-by-field
// comparison, then through playback if its last event comes early enough. A failed check prints
// its reason and aborts, which ends the process so that the fuzzer sees a crash.
void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "replay fuzz: %s\n", what);
    std::abort();
  }
}

// Compares kind and frame, then just the fields listed for that kind, so values left in fields of
// other kinds do not count as a change.
bool sameEvent(const ReplayEvent& a, const ReplayEvent& b) {
  if (a.kind != b.kind || a.frame != b.frame) return false;
  switch (a.kind) {
    case ReplayEvent::Kind::Touch:
      return a.touch.fingerId == b.touch.fingerId && a.touch.phase == b.touch.phase &&
             a.touch.position.x == b.touch.position.x && a.touch.position.y == b.touch.position.y;
    case ReplayEvent::Kind::Key:
      return a.key == b.key && a.down == b.down;
    case ReplayEvent::Kind::Text:
      return a.text == b.text;
    case ReplayEvent::Kind::Backspace:
      return a.count == b.count;
    case ReplayEvent::Kind::Focus:
      return a.down == b.down;
    case ReplayEvent::Kind::Resize:
      return a.width == b.width && a.height == b.height;
    case ReplayEvent::Kind::Quit:
      return true;
  }
  // A kind without a case above ends here and counts as a difference.
  return false;
}

// Scripts whose events all fall within this many frames are played through.
constexpr std::uint64_t kPlayedFrames = 4096;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto result = velmora::engine::readReplayScript(bytes);
  if (const auto* error = std::get_if<velmora::engine::ReplayError>(&result)) {
    check(error->line >= 1, "an error without a line number");
    check(!error->problem.empty(), "an error without a problem");
    check(error->text().find('\n') == std::string::npos, "an error of more than one line");
    return 0;
  }
  const ReplayScript& script = std::get<ReplayScript>(result);

  std::string written;
  velmora::engine::appendHeaderLine(written, script.header);
  for (const ReplayEvent& event : script.events) velmora::engine::appendEventLine(written, event);
  if (script.endFrame) velmora::engine::appendEndLine(written, *script.endFrame);
  auto again = velmora::engine::readReplayScript(written);
  // Aborts when the reread gave an error, so the std::get below cannot throw.
  check(std::holds_alternative<ReplayScript>(again), "a script written out does not read back");
  const ReplayScript& back = std::get<ReplayScript>(again);
  check(
      back.header.seed == script.header.seed && back.header.frameTime == script.header.frameTime &&
          back.header.width == script.header.width && back.header.height == script.header.height &&
          back.header.version == script.header.version &&
          back.header.autoplay == script.header.autoplay && back.endFrame == script.endFrame,
      "the header or the end changed on the way back");
  // Has to come before the loop, which indexes back.events up to the size of script.events.
  check(back.events.size() == script.events.size(), "events were lost on the way back");
  for (std::size_t i = 0; i < script.events.size(); ++i)
    check(sameEvent(script.events[i], back.events[i]), "an event changed on the way back");

  // The empty test guards back(). The last event's frame is taken as the highest, so it bounds the
  // number of polls.
  if (script.events.empty() || script.events.back().frame > kPlayedFrames) return 0;
  const std::uint64_t last = script.events.back().frame;
  velmora::engine::ReplayInput replay(script);
  velmora::engine::InputFrame frame;
  // One poll per frame: with the last event at frame 3, f runs 0, 1, 2, and after those three
  // polls done() must hold.
  for (std::uint64_t f = 0; f < last; ++f) {
    // The same frame object serves each poll, so the input of the previous one is cleared first.
    frame.touches.clear();
    frame.pressed.reset();
    frame.released.reset();
    frame.typedText.clear();
    frame.backspaces = 0;
    replay.poll(frame);
  }
  check(replay.done(), "events were left unplayed");
  return 0;
}
