#pragma once
// The replay file: JSON lines. The first line says how the run was set up (seed, frame time,
// screen size, game version); every further line is one input event with the number of the frame
// (input poll, counted from 1) in which the game consumed it, in frame order:
//
//   {"replay": 1, "seed": 7, "frameTime": 0.016666668, "width": 1280, "height": 720, ...}
//   {"frame": 130, "touch": 0, "phase": "began", "x": 640, "y": 360}
//   {"frame": 131, "key": "space", "down": true}
//   {"frame": 200, "text": "Ann"}
//   {"frame": 3600, "end": true}
//
// Reading is pure (bytes in, events or one error with its line number out); writing appends the
// same lines to a text buffer.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/input.hpp"

namespace velmora::engine {

// The version of the file format the reader understands.
inline constexpr int kReplayFormat = 1;

// The first line: how the recorded run was set up. Fields a hand-written script leaves out stay
// empty and the player's own defaults apply.
struct ReplayHeader {
  std::optional<std::uint64_t> seed;
  std::optional<float> frameTime;
  std::optional<int> width, height;
  std::string version;    // the game's version text ("" when not given)
  bool autoplay = false;  // the input came from the built-in player
};

// One input event of a frame.
struct ReplayEvent {
  // What kind of event it is; the fields below that belong to the kind are set.
  enum class Kind { Touch, Key, Text, Backspace, Focus, Resize, Quit };
  Kind kind = Kind::Touch;
  std::uint64_t frame = 1;
  platform::Touch touch;                     // Touch
  platform::Key key = platform::Key::Space;  // Key
  bool down = false;                         // Key: pressed (true) or released; Focus: focused
  std::string text;                          // Text (UTF-8)
  int count = 0;                             // Backspace: presses this frame
  int width = 0, height = 0;                 // Resize: the new screen size
};

// A whole file: header, events in frame order, and the frame the recording ended with.
struct ReplayScript {
  ReplayHeader header;
  std::vector<ReplayEvent> events;
  std::optional<std::uint64_t> endFrame;  // the last frame recorded, when the file says
};

// Why a file was refused: the line (from 1) and the problem.
struct ReplayError {
  std::int64_t line = 0;
  std::string problem;
  // "line N: problem".
  std::string text() const;
};

// Parses a replay file. Refuses (with the first problem) lines that are not JSON objects, unknown
// events or fields, frames out of order, and touches that end, move or begin again without having
// begun / ended.
std::variant<ReplayScript, ReplayError> readReplayScript(std::string_view bytes);

// Reads and parses a replay file; the error is one line: "path: line N: problem" (or why the file
// cannot be read).
std::variant<ReplayScript, std::string> readReplayFile(const std::filesystem::path& path);

// The key's name in replay files ("space", "escape", "1", ...).
std::string_view keyName(platform::Key key);
// The key with that name, if any.
std::optional<platform::Key> keyFromName(std::string_view name);
// The touch phase's name in replay files ("began", "moved", ...).
std::string_view phaseName(platform::TouchPhase phase);

// Appends the header line (with its newline).
void appendHeaderLine(std::string& out, const ReplayHeader& header);
// Appends one event line (with its newline).
void appendEventLine(std::string& out, const ReplayEvent& event);
// Appends the closing line that names the last frame recorded.
void appendEndLine(std::string& out, std::uint64_t frame);

}  // namespace velmora::engine
