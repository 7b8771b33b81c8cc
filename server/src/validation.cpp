/*
 * Turns raw request text into values the rest of the service can use, or reports why it cannot.
 * Number, world and hash checks work on plain ASCII bytes. Name checking trims first, then walks
 * the text one code point at a time through the decoder and the forbidden list, and only then
 * builds the display form and the key. The functions share no mutable state, so calls need no
 * particular order.
 */
#include "validation.hpp"

#include <stdexcept>

#include "common/digest.hpp"
#include "limits.hpp"

namespace velmora::highscore {

namespace {

bool isLowerHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

bool isAsciiSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Code points a name must not hold: they are invisible, reorder the text around them, or break
// the one-entry-a-line top list.
bool isForbiddenCodePoint(char32_t cp) {
  if (cp < 0x20 || (cp >= 0x7f && cp <= 0x9f)) return true;  // control characters
  if (cp == 0xad) return true;                               // soft hyphen
  if (cp >= 0x200b && cp <= 0x200f) return true;             // zero-width and direction marks
  if (cp >= 0x2028 && cp <= 0x202e) return true;             // line breaks and embeddings
  if (cp >= 0x2060 && cp <= 0x206f) return true;             // invisible operators, isolates
  if (cp == 0xfeff) return true;                             // byte order mark
  if (cp >= 0xfff9 && cp <= 0xfffb) return true;             // interlinear annotation
  if (cp >= 0xfdd0 && cp <= 0xfdef) return true;             // noncharacters
  // The mask drops the lowest bit and the plane number, so one test covers the last two code
  // points of every plane: 0x1ffff & 0xfffe gives 0xfffe.
  if ((cp & 0xfffe) == 0xfffe) return true;                  // noncharacters U+xFFFE, U+xFFFF
  if (cp >= 0xe0000 && cp <= 0xe007f) return true;           // tags
  return false;
}

// Decodes one UTF-8 sequence at `pos`, advancing it; nullopt for any malformed sequence
// (truncated, overlong, surrogate or beyond U+10FFFF).
std::optional<char32_t> decodeUtf8(std::string_view text, std::size_t& pos) {
  // The caller must pass `pos` below `text.size()`. The cast keeps bytes from 0x80 up from turning
  // negative where char is signed.
  const auto lead = static_cast<unsigned char>(text[pos]);
  std::size_t length = 0;
  char32_t cp = 0;
  char32_t minimum = 0;
  if (lead < 0x80) {
    ++pos;
    return lead;
  } else if ((lead & 0xe0) == 0xc0) {
    length = 2;
    cp = lead & 0x1f;
    minimum = 0x80;
  } else if ((lead & 0xf0) == 0xe0) {
    length = 3;
    cp = lead & 0x0f;
    minimum = 0x800;
  } else if ((lead & 0xf8) == 0xf0) {
    length = 4;
    cp = lead & 0x07;
    minimum = 0x10000;
  } else {
    return std::nullopt;
  }
  if (pos + length > text.size()) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[pos + i]);
    if ((next & 0xc0) != 0x80) return std::nullopt;
    cp = (cp << 6) | (next & 0x3f);
  }
  // `minimum` catches overlong forms: C0 80 decodes to 0, below 0x80. `pos` moves only on success.
  if (cp < minimum || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return std::nullopt;
  pos += length;
  return cp;
}

}  // namespace

bool isInstallationHash(std::string_view text) {
  if (text.size() != 32) return false;
  for (char c : text) {
    if (!isLowerHexDigit(c)) return false;
  }
  return true;
}

std::optional<std::int64_t> parseBoundedDecimal(std::string_view text, std::int64_t max) {
  if (text.empty() || text.size() > 19) return std::nullopt;
  if (text.size() > 1 && text.front() == '0') return std::nullopt;
  std::int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');  // at most 19 digits: cannot overflow before the check
    if (value > max) return std::nullopt;
  }
  return value;
}

std::optional<int> parseWorld(std::string_view text) {
  // Using the last entry as the bound requires kWorlds to end with its largest value; a larger one
  // placed earlier would be rejected here.
  const auto value = parseBoundedDecimal(text, kWorlds.back());
  if (!value) return std::nullopt;
  for (int world : kWorlds) {
    if (world == *value) return world;
  }
  return std::nullopt;
}

std::string md5Hex(std::string_view text) {
  std::string digest = common::md5Hex(text);
  if (digest.empty()) throw std::runtime_error("MD5 digest failed");
  return digest;
}

NameCheck checkPlayerName(std::string_view raw) {
  while (!raw.empty() && isAsciiSpace(raw.front())) raw.remove_prefix(1);
  while (!raw.empty() && isAsciiSpace(raw.back())) raw.remove_suffix(1);

  NameCheck check;
  std::size_t codePoints = 0;
  for (std::size_t pos = 0; pos < raw.size();) {
    const auto cp = decodeUtf8(raw, pos);
    // The count rises only for an accepted code point, so exactly kMaxNameChars pass and the next
    // one fails, however many bytes each takes.
    if (!cp || isForbiddenCodePoint(*cp) || ++codePoints > kMaxNameChars) {
      check.problem = NameProblem::Invalid;
      return check;
    }
  }
  check.name.display.assign(raw);
  check.name.key.reserve(raw.size());
  // Folding byte by byte cannot damage multi-byte characters, whose UTF-8 bytes are all 0x80 or
  // above.
  for (char c : raw) {
    check.name.key.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  // The key is already folded, so kAnonymousName must contain no capitals to match. A reserved
  // name keeps both forms filled, unlike an invalid one.
  if (check.name.key == kAnonymousName) check.problem = NameProblem::Reserved;
  return check;
}

}  // namespace velmora::highscore
