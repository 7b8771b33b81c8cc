#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace velmora::highscore {

// Largest request body accepted; a score upload needs a few hundred bytes at most.
inline constexpr std::size_t kMaxBodyBytes = 2048;
// Largest request target (path and query); a lookup of a 20-character name needs under 300.
inline constexpr std::size_t kMaxTargetBytes = 1024;

// Highest score accepted; a run of the game scores far below it.
inline constexpr std::int64_t kMaxScore = 10'000'000;
// Highest try counter accepted: one try per run start or retry.
inline constexpr std::int64_t kMaxTry = 1'000'000'000;
// Longest player name, in Unicode code points after trimming.
inline constexpr std::size_t kMaxNameChars = 20;
// The five worlds of the game, by their index.
inline constexpr std::array<int, 5> kWorlds{100, 200, 300, 400, 500};
// Entries in a top list.
inline constexpr std::size_t kTopListLength = 10;
// What an entry uploaded without a name shows; no installation can claim it.
inline constexpr const char* kAnonymousName = "anonymous";

// A token bucket: `perMinute` requests a minute sustained, up to `burst` at once.
struct RateLimit {
  double perMinute;
  double burst;
};
// Per installation: the game sends one upload per death and a few lookups, so even a player
// dying every few seconds stays below this.
inline constexpr RateLimit kInstallationLimit{30, 10};
// Per client address (IPv6 by its /64): several players may share one address behind NAT.
inline constexpr RateLimit kAddressLimit{60, 30};
// How long a lookup that answered "free" keeps the name for the installation that asked.
inline constexpr std::int64_t kNameReservationSeconds = 600;
// Keys each limiter remembers at most; buckets that have refilled are forgotten first.
inline constexpr std::size_t kRateLimiterMaxKeys = 100'000;

}  // namespace velmora::highscore
