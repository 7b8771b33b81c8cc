/*
 * Turns replay text into a ReplayScript and writes headers and events back out as text.
 * readReplayFile loads the bytes for readReplayScript, which walks them line by line: the first
 * line that is not blank goes to readHeader, and later ones go through lineKind to the branch that
 * checks and stores them. Helpers report trouble by throwing LineProblem; the loop catches it and
 * adds the line number, so the first problem ends the reading. The append functions keep no state,
 * so their caller must write the header first, events in frame order and the end line last for the
 * result to read back.
 */
#include "engine/replay/replay_script.hpp"

#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <system_error>

namespace velmora::engine {

namespace {

// Numbers parse straight into floats, so that a position written as the shortest text of a
// float reads back as exactly that float.
using Json = nlohmann::basic_json<std::map, std::vector, std::string, bool, std::int64_t,
                                  std::uint64_t, float>;

// A name's position is the numeric value of its platform::Key, so the order must follow the enum.
// If the enum grows before TurnRight and no name is added here, the array still compiles and its
// last entries are empty.
constexpr std::array<std::string_view, static_cast<std::size_t>(platform::Key::TurnRight) + 1>
    kKeyNames = {"escape", "return", "space", "left",      "right", "up",   "down",     "1",
                 "2",      "3",      "backspace", "p",     "back",  "turnleft", "turnright"};

// Indexed by the value of platform::TouchPhase in both directions, so the order here must follow
// that enum.
constexpr std::array<std::string_view, 5> kPhaseNames = {"began", "moved", "stationary", "ended",
                                                         "cancelled"};

// wholeNumber works in signed 64-bit values, so frames stop at that type's maximum and the casts
// to and from unsigned lose nothing.
constexpr std::uint64_t kMaxFrame =
    static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());

// A problem with the line being read.
struct LineProblem {
  // Holds no line number: the helpers that throw it do not know it, and readReplayScript adds it.
  std::string problem;
};

// Text from the file quoted for a message: control characters escaped so the message stays on one
// line, and long texts cut.
std::string inQuotes(std::string_view s) {
  // The limit counts bytes of s, not of the output: 60 control characters still become 360
  // characters.
  constexpr std::size_t kLongest = 60;
  std::string out = "\"";
  for (std::size_t i = 0; i < s.size() && i < kLongest; ++i) {
    // Unsigned, because on platforms where char is signed a UTF-8 byte such as 0xc3 would be
    // negative, pass for a control character and index kHex below zero.
    auto c = static_cast<unsigned char>(s[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7f) {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  if (s.size() > kLongest) out += "...";
  return out + "\"";
}

// A whole number in [low, high] under key, or a problem naming the key.
std::int64_t wholeNumber(const Json& line, std::string_view key, std::int64_t low,
                         std::int64_t high) {
  auto it = line.find(key);
  if (it == line.end()) throw LineProblem{inQuotes(key) + " is missing"};
  std::string range = inQuotes(key) + " must be a whole number from " + std::to_string(low) +
                      " to " + std::to_string(high);
  // The parser stores whole numbers without a minus sign as unsigned, and is_number_integer is
  // true for those as well, so this case must come first. The upper bound is compared before the
  // cast to signed, since a value above the signed maximum would turn negative there. The cast of
  // high needs it to be 0 or more.
  if (it->is_number_unsigned()) {
    auto value = it->get<std::uint64_t>();
    if (value > static_cast<std::uint64_t>(high)) throw LineProblem{range};
    auto signedValue = static_cast<std::int64_t>(value);
    if (signedValue < low) throw LineProblem{range};
    return signedValue;
  }
  if (it->is_number_integer()) {
    auto value = it->get<std::int64_t>();
    if (value < low || value > high) throw LineProblem{range};
    return value;
  }
  // Texts, booleans and null end here, and so do numbers written with a fraction or exponent: 3.0
  // is refused although its value is whole.
  throw LineProblem{range};
}

// Whole numbers are accepted too and converted, so "x": 640 reads as 640.0f.
float number(const Json& line, std::string_view key) {
  auto it = line.find(key);
  if (it == line.end()) throw LineProblem{inQuotes(key) + " is missing"};
  if (!it->is_number()) throw LineProblem{inQuotes(key) + " must be a number"};
  // (The parser refuses numbers beyond a float's range, so the value is finite.)
  return it->get<float>();
}

bool boolean(const Json& line, std::string_view key) {
  auto it = line.find(key);
  if (it == line.end()) throw LineProblem{inQuotes(key) + " is missing"};
  if (!it->is_boolean()) throw LineProblem{inQuotes(key) + " must be true or false"};
  return it->get<bool>();
}

std::string text(const Json& line, std::string_view key) {
  auto it = line.find(key);
  if (it == line.end()) throw LineProblem{inQuotes(key) + " is missing"};
  if (!it->is_string()) throw LineProblem{inQuotes(key) + " must be a text"};
  return it->get<std::string>();
}

// Refuses fields other than the allowed ones ("note" is allowed everywhere, for people).
void onlyFields(const Json& line, std::initializer_list<std::string_view> allowed) {
  for (auto it = line.begin(); it != line.end(); ++it) {
    const std::string& key = it.key();
    if (key == "note") continue;
    bool known = false;
    for (std::string_view a : allowed) known = known || key == a;
    if (!known) throw LineProblem{"unknown field " + inQuotes(key)};
  }
}

ReplayHeader readHeader(const Json& line) {
  // Checked before the field names, so that a file starting with an event line is told about the
  // header and not about an unknown field.
  if (!line.contains("replay"))
    throw LineProblem{"the first line must be the header, such as {\"replay\": 1, \"seed\": 1}"};
  onlyFields(line, {"replay", "seed", "frameTime", "width", "height", "version", "autoplay"});
  // The wide range lets a replay numbered 2 reach the message about unknown formats below instead
  // of failing as out of range.
  std::int64_t format = wholeNumber(line, "replay", 1, std::numeric_limits<std::int32_t>::max());
  if (format != kReplayFormat)
    throw LineProblem{"replay format " + std::to_string(format) +
                      " is not known (this game reads " + std::to_string(kReplayFormat) + ")"};
  ReplayHeader header;
  if (line.contains("seed")) {
    const Json& seed = line["seed"];
    // wholeNumber would stop at the signed maximum, while a seed may use all 64 unsigned bits.
    // Negative numbers are stored as signed, which the second half catches; 1.5 fails the first
    // half.
    if (!seed.is_number_integer() || (!seed.is_number_unsigned() && seed.get<std::int64_t>() < 0))
      throw LineProblem{"\"seed\" must be a whole number from 0"};
    header.seed = seed.get<std::uint64_t>();
  }
  if (line.contains("frameTime")) {
    float dt = number(line, "frameTime");
    // The check sees the value after rounding to float, so a tiny number such as 1e-60 has become
    // 0 and is refused.
    if (dt <= 0 || dt > 1) throw LineProblem{"\"frameTime\" must be above 0 and at most 1 second"};
    header.frameTime = dt;
  }
  // Width and height are independent here: a header may give just one, while a resize event needs
  // both.
  if (line.contains("width")) header.width = static_cast<int>(wholeNumber(line, "width", 1, 16384));
  if (line.contains("height"))
    header.height = static_cast<int>(wholeNumber(line, "height", 1, 16384));
  if (line.contains("version")) header.version = text(line, "version");
  if (line.contains("autoplay")) header.autoplay = boolean(line, "autoplay");
  return header;
}

// Which event a line holds, by its one kind field.
enum class LineKind { Touch, Key, Text, Backspace, Focus, Resize, Quit, End };

// Tries all eight names even after a match, so a line with both "key" and "quit" is refused rather
// than read as one of them. A resize is recognised by "width" alone; its branch in
// readReplayScript then demands "height", and a line with only "height" is an unknown event.
LineKind lineKind(const Json& line) {
  static constexpr std::array<std::pair<std::string_view, LineKind>, 8> kKinds = {{
      {"touch", LineKind::Touch},
      {"key", LineKind::Key},
      {"text", LineKind::Text},
      {"backspace", LineKind::Backspace},
      {"focus", LineKind::Focus},
      {"width", LineKind::Resize},
      {"quit", LineKind::Quit},
      {"end", LineKind::End},
  }};
  std::optional<LineKind> found;
  for (auto [name, kind] : kKinds) {
    if (!line.contains(name)) continue;
    if (found) throw LineProblem{"more than one event in one line"};
    found = kind;
  }
  if (!found)
    throw LineProblem{
        "unknown event (a line holds one of touch, key, text, backspace, focus, width and height, "
        "quit, end)"};
  return *found;
}

// Where each finger is while it is down, to check that touches begin before they move or end.
struct FingerState {
  std::map<int, bool> down;

  void apply(const platform::Touch& touch) {
    // Looking up an unknown finger inserts it as not down. That entry does not linger: a begin
    // sets it to true, and the other phases throw, which ends the reading.
    bool isDown = down[touch.fingerId];
    std::string finger = "touch " + std::to_string(touch.fingerId);
    switch (touch.phase) {
      case platform::TouchPhase::Began:
        if (isDown) throw LineProblem{finger + " begins while it is down"};
        down[touch.fingerId] = true;
        break;
      case platform::TouchPhase::Moved:
      case platform::TouchPhase::Stationary:
        if (!isDown) throw LineProblem{finger + " moves without beginning"};
        break;
      case platform::TouchPhase::Ended:
      case platform::TouchPhase::Cancelled:
        if (!isDown) throw LineProblem{finger + " ends without beginning"};
        // Forgetting the finger lets the same id begin again later, even in the same frame.
        down.erase(touch.fingerId);
        break;
    }
  }
};

// The line as JSON, or a problem that says where the JSON breaks.
Json parseLine(std::string_view raw) {
  // All basic_json variants share one exception type, so the handler below also catches what this
  // file's own Json throws.
  try {
    return Json::parse(raw);
  } catch (const nlohmann::json::exception& e) {
    // "[json.exception.parse_error.101] parse error at line 1, column 4: syntax error ..."
    // "[json.exception.out_of_range.406] number overflow parsing '1e39'"
    std::string what = e.what();
    std::size_t at = what.find("column ");
    std::string detail;
    if (at != std::string::npos) {
      detail = " at " + what.substr(at);
    } else if (std::size_t close = what.find("] "); close != std::string::npos) {
      // Errors without a column lose just the bracketed prefix: the second example becomes "not
      // JSON: number overflow parsing '1e39'".
      detail = ": " + what.substr(close + 2);
    }
    // The parser quotes what it last read: keep the message short, printable and on one line.
    if (detail.size() > 160) detail = detail.substr(0, 157) + "...";
    // Works byte by byte after the cut, so a character of two UTF-8 bytes turns into two question
    // marks.
    for (char& c : detail)
      if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f) c = '?';
    throw LineProblem{"not JSON" + detail};
  }
}

// Without a format argument, to_chars gives a float the shortest text that reads back as the same
// value, and it ignores the locale, so the decimal sign stays a point. The buffer has room for the
// 20 digits of the largest 64-bit number.
void appendNumber(std::string& out, auto value) {
  char buffer[32];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  if (ec == std::errc()) out.append(buffer, end);
}

void appendString(std::string& out, std::string_view s) {
  // Escapes quotes, backslashes and control characters; bytes that are not UTF-8 become U+FFFD
  // so that every line written can be read back.
  out +=
      nlohmann::json(std::string(s)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Leaves the object open: the caller adds its fields, each with a leading comma, and the closing
// brace.
void appendFrame(std::string& out, std::uint64_t frame) {
  out += "{\"frame\": ";
  appendNumber(out, frame);
}

}  // namespace

std::string ReplayError::text() const { return "line " + std::to_string(line) + ": " + problem; }

// The index is not range-checked, so key must be one of the values that kKeyNames covers.
std::string_view keyName(platform::Key key) { return kKeyNames[static_cast<std::size_t>(key)]; }

std::optional<platform::Key> keyFromName(std::string_view name) {
  for (std::size_t i = 0; i < kKeyNames.size(); ++i)
    if (kKeyNames[i] == name) return static_cast<platform::Key>(i);
  return std::nullopt;
}

std::string_view phaseName(platform::TouchPhase phase) {
  return kPhaseNames[static_cast<std::size_t>(phase)];
}

std::variant<ReplayScript, ReplayError> readReplayScript(std::string_view bytes) {
  ReplayScript script;
  FingerState fingers;
  bool haveHeader = false;
  std::uint64_t lastFrame = 0;
  std::int64_t lineNumber = 0;
  // 0 means no end line yet, which is unambiguous because lines count from 1.
  std::int64_t endLine = 0;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    std::size_t newline = bytes.find('\n', pos);
    std::string_view raw = bytes.substr(
        pos, newline == std::string_view::npos ? std::string_view::npos : newline - pos);
    pos = newline == std::string_view::npos ? bytes.size() : newline + 1;
    // Counted before blank lines are skipped, so the number in an error matches what an editor
    // shows.
    ++lineNumber;
    // Lets files with Windows line endings through; the carriage return would otherwise keep a
    // blank line from being skipped.
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    if (raw.find_first_not_of(" \t") == std::string_view::npos) continue;
    try {
      Json line = parseLine(raw);
      if (!line.is_object()) throw LineProblem{"not a JSON object"};
      if (!haveHeader) {
        script.header = readHeader(line);
        haveHeader = true;
        continue;
      }
      if (endLine)
        throw LineProblem{"nothing may follow the end line (line " + std::to_string(endLine) + ")"};
      // Without this check, a repeated header that has a "width" would be taken for a resize
      // event.
      if (line.contains("replay")) throw LineProblem{"a second header"};
      LineKind kind = lineKind(line);
      // Events start at frame 1, the first poll; only the end line may say 0, for a run that ended
      // before any poll.
      auto frame = static_cast<std::uint64_t>(wholeNumber(
          line, "frame", kind == LineKind::End ? 0 : 1, static_cast<std::int64_t>(kMaxFrame)));
      // Equal frames pass, since one frame can hold several events: after 130, another 130 is fine
      // and 129 is refused. The end line goes through this too, so endFrame is not before the last
      // event.
      if (frame < lastFrame)
        throw LineProblem{"frame " + std::to_string(frame) + " comes after frame " +
                          std::to_string(lastFrame) + " (frames must not go back)"};
      lastFrame = frame;
      ReplayEvent event;
      event.frame = frame;
      switch (kind) {
        case LineKind::Touch: {
          onlyFields(line, {"frame", "touch", "phase", "x", "y"});
          event.kind = ReplayEvent::Kind::Touch;
          event.touch.fingerId = static_cast<int>(wholeNumber(
              line, "touch", std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
          std::string phase = text(line, "phase");
          // The position found in kPhaseNames becomes the enum value; reaching the end of the list
          // means the name is unknown.
          std::size_t p = 0;
          while (p < kPhaseNames.size() && kPhaseNames[p] != phase) ++p;
          if (p == kPhaseNames.size())
            throw LineProblem{"unknown touch phase " + inQuotes(phase) +
                              " (began, moved, stationary, ended or cancelled)"};
          event.touch.phase = static_cast<platform::TouchPhase>(p);
          event.touch.position = {number(line, "x"), number(line, "y")};
          // Runs in file order, so a finger may begin and end within one frame as long as the
          // lines come in that order.
          fingers.apply(event.touch);
          break;
        }
        case LineKind::Key: {
          onlyFields(line, {"frame", "key", "down"});
          event.kind = ReplayEvent::Kind::Key;
          std::string name = text(line, "key");
          std::optional<platform::Key> key = keyFromName(name);
          if (!key) throw LineProblem{"unknown key " + inQuotes(name)};
          event.key = *key;
          event.down = boolean(line, "down");
          break;
        }
        case LineKind::Text:
          onlyFields(line, {"frame", "text"});
          event.kind = ReplayEvent::Kind::Text;
          event.text = text(line, "text");
          break;
        case LineKind::Backspace:
          onlyFields(line, {"frame", "backspace"});
          event.kind = ReplayEvent::Kind::Backspace;
          event.count =
              static_cast<int>(wholeNumber(line, "backspace", 1, std::numeric_limits<int>::max()));
          break;
        case LineKind::Focus:
          onlyFields(line, {"frame", "focus"});
          event.kind = ReplayEvent::Kind::Focus;
          event.down = boolean(line, "focus");
          break;
        case LineKind::Resize:
          onlyFields(line, {"frame", "width", "height"});
          event.kind = ReplayEvent::Kind::Resize;
          event.width = static_cast<int>(wholeNumber(line, "width", 1, 16384));
          event.height = static_cast<int>(wholeNumber(line, "height", 1, 16384));
          break;
        case LineKind::Quit:
          onlyFields(line, {"frame", "quit"});
          if (!boolean(line, "quit")) throw LineProblem{"\"quit\" must be true"};
          event.kind = ReplayEvent::Kind::Quit;
          break;
        case LineKind::End:
          onlyFields(line, {"frame", "end"});
          if (!boolean(line, "end")) throw LineProblem{"\"end\" must be true"};
          script.endFrame = frame;
          endLine = lineNumber;
          // Continues the while loop, skipping the push_back below: the end is kept as endFrame
          // and not as an event. Later blank lines are still accepted.
          continue;
      }
      script.events.push_back(std::move(event));
    } catch (const LineProblem& e) {
      // The events read so far are dropped: the caller gets a whole script or an error.
      return ReplayError{lineNumber, e.problem};
    }
  }
  if (!haveHeader)
    return ReplayError{lineNumber == 0 ? 1 : lineNumber,
                       "empty: the first line must be the header, such as {\"replay\": 1}"};
  // The end line is optional, and fingers may still be down here; neither is an error.
  return script;
}

std::variant<ReplayScript, std::string> readReplayFile(const std::filesystem::path& path) {
  // Binary mode keeps the bytes as they are on disk; the reader deals with carriage returns
  // itself.
  std::ifstream in(path, std::ios::binary);
  if (!in) return path.string() + ": cannot read the replay: " + std::strerror(errno);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return path.string() + ": cannot read the replay: " + std::strerror(errno);
  auto result = readReplayScript(bytes);
  if (auto* error = std::get_if<ReplayError>(&result)) return path.string() + ": " + error->text();
  return std::get<ReplayScript>(std::move(result));
}

void appendHeaderLine(std::string& out, const ReplayHeader& header) {
  out += "{\"replay\": ";
  appendNumber(out, kReplayFormat);
  // Tests whether a seed is present, not its value, so a seed of 0 is written. The other optional
  // fields work alike.
  if (header.seed) {
    out += ", \"seed\": ";
    appendNumber(out, *header.seed);
  }
  if (header.frameTime) {
    out += ", \"frameTime\": ";
    appendNumber(out, *header.frameTime);
  }
  if (header.width) {
    out += ", \"width\": ";
    appendNumber(out, *header.width);
  }
  if (header.height) {
    out += ", \"height\": ";
    appendNumber(out, *header.height);
  }
  if (!header.version.empty()) {
    out += ", \"version\": ";
    appendString(out, header.version);
  }
  // Left out when false, which is what the reader assumes for a missing field.
  if (header.autoplay) out += ", \"autoplay\": true";
  out += "}\n";
}

// Field names and value forms must stay in step with the branches of readReplayScript, which
// refuses unknown fields.
void appendEventLine(std::string& out, const ReplayEvent& event) {
  appendFrame(out, event.frame);
  switch (event.kind) {
    case ReplayEvent::Kind::Touch:
      out += ", \"touch\": ";
      appendNumber(out, event.touch.fingerId);
      out += ", \"phase\": \"";
      out += phaseName(event.touch.phase);
      out += "\", \"x\": ";
      appendNumber(out, event.touch.position.x);
      out += ", \"y\": ";
      appendNumber(out, event.touch.position.y);
      break;
    case ReplayEvent::Kind::Key:
      out += ", \"key\": \"";
      out += keyName(event.key);
      // Starts with the quote that closes the key name.
      out += event.down ? "\", \"down\": true" : "\", \"down\": false";
      break;
    case ReplayEvent::Kind::Text:
      out += ", \"text\": ";
      appendString(out, event.text);
      break;
    case ReplayEvent::Kind::Backspace:
      out += ", \"backspace\": ";
      appendNumber(out, event.count);
      break;
    case ReplayEvent::Kind::Focus:
      out += event.down ? ", \"focus\": true" : ", \"focus\": false";
      break;
    case ReplayEvent::Kind::Resize:
      out += ", \"width\": ";
      appendNumber(out, event.width);
      out += ", \"height\": ";
      appendNumber(out, event.height);
      break;
    case ReplayEvent::Kind::Quit:
      out += ", \"quit\": true";
      break;
  }
  out += "}\n";
}

// The frame must not be below that of the last event written, or the reader refuses the file.
void appendEndLine(std::string& out, std::uint64_t frame) {
  appendFrame(out, frame);
  out += ", \"end\": true}\n";
}

}  // namespace velmora::engine
