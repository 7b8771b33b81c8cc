#include "game/online/top_list.hpp"

#include <charconv>

#include "platform/text.hpp"

namespace velmora::game {

namespace {

// More rows than this is not a top list of ours.
constexpr std::size_t kMaxRows = 100;
// Longest name the service accepts is 20 code points; 4 bytes each at most.
constexpr std::size_t kMaxNameBytes = 80;

// A plain decimal without sign or leading zero, at most 10 digits.
std::optional<std::int64_t> decimal(std::string_view text) {
  if (text.empty() || text.size() > 10 || (text.size() > 1 && text[0] == '0')) return std::nullopt;
  for (char c : text)
    if (c < '0' || c > '9') return std::nullopt;  // no sign, no spaces
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// "rank name score": the name is everything between the first and the last space.
std::optional<TopEntry> entry(std::string_view line) {
  const std::size_t first = line.find(' ');
  const std::size_t last = line.rfind(' ');
  if (first == std::string_view::npos || last == first) return std::nullopt;
  TopEntry e;
  auto rank = decimal(line.substr(0, first));
  auto score = decimal(line.substr(last + 1));
  e.name = std::string(line.substr(first + 1, last - first - 1));
  if (!rank || *rank < 1 || !score || e.name.empty() || e.name.size() > kMaxNameBytes)
    return std::nullopt;
  for (unsigned char c : e.name)
    if (c < 0x20 || c == 0x7f) return std::nullopt;
  e.rank = *rank;
  e.score = *score;
  return e;
}

}  // namespace

std::string topListUrl(std::string_view base, std::string_view installationId, int world) {
  return std::string(base) + "/vantor/highscore/index.php?highscore=true&hash=" +
         platform::text::percentEncode(installationId) + "&world=" + std::to_string(world);
}

std::optional<TopList> parseTopList(std::string_view body) {
  TopList list;
  std::size_t rows = 0;
  while (!body.empty()) {
    const std::size_t end = body.find('\n');
    // Every line ends with a newline; a cut-off reply is not a list.
    if (end == std::string_view::npos) return std::nullopt;
    std::string_view line = body.substr(0, end);
    body.remove_prefix(end + 1);
    if (++rows > kMaxRows || list.own) return std::nullopt;  // the own line comes last
    const bool own = line.starts_with("own ");
    if (own) line.remove_prefix(4);
    std::optional<TopEntry> e = entry(line);
    if (!e) return std::nullopt;
    if (own) {
      list.own = std::move(*e);
    } else {
      // Best first: ranks never go down (ties share nothing here, the service ranks them apart).
      if (!list.top.empty() && e->rank <= list.top.back().rank) return std::nullopt;
      list.top.push_back(std::move(*e));
    }
  }
  return list;
}

}  // namespace velmora::game
