#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::highscore {

// True for an installation identifier: exactly 32 lowercase hexadecimal digits.
bool isInstallationHash(std::string_view text);

// A plain decimal number in [0, max]: digits only, no sign, no leading zero (so that the text
// the client hashed is the only spelling of the number).
std::optional<std::int64_t> parseBoundedDecimal(std::string_view text, std::int64_t max);

// The world index if `text` names one of the game's worlds.
std::optional<int> parseWorld(std::string_view text);

// MD5 of the bytes of `text`, as 32 lowercase hexadecimal digits.
std::string md5Hex(std::string_view text);

// A player name as sent, checked and put in the forms the service keeps.
struct PlayerName {
  std::string display;  // trimmed name as shown in top lists; empty for an anonymous upload
  std::string key;      // what makes two names the same name (ASCII letters folded to lower case)
};

enum class NameProblem { None, Invalid, Reserved };

struct NameCheck {
  NameProblem problem = NameProblem::None;
  PlayerName name;
};

// Trims surrounding whitespace and checks the rest: valid UTF-8, at most kMaxNameChars code
// points, no control or invisible formatting characters, not the anonymous placeholder.
NameCheck checkPlayerName(std::string_view raw);

}  // namespace velmora::highscore
