#pragma once
// The highscore service's top list of one world, as the download answers it (format:
// docs/formats.md, "Top list"), and its parser.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::game {

// One row of the top list.
struct TopEntry {
  // Rank in the world, from 1.
  std::int64_t rank = 0;
  // The player's name ("anonymous" for an entry uploaded without one).
  std::string name;
  // The best score.
  std::int64_t score = 0;
  friend bool operator==(const TopEntry&, const TopEntry&) = default;
};

// The top list as the service sent it.
struct TopList {
  // Up to the first ten, best first.
  std::vector<TopEntry> top;
  // The asking installation's own entry, when it has a score in the world.
  std::optional<TopEntry> own;
};

// The download address of the top list of a world for an installation (percent-encoded query).
std::string topListUrl(std::string_view base, std::string_view installationId, int world);

// Parses a reply body; nullopt when any line is not of the format (the reply is then treated as
// no list at all: the service is offline for the game).
std::optional<TopList> parseTopList(std::string_view body);

}  // namespace velmora::game
