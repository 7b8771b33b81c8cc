#pragma once

#include <array>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "limits.hpp"

namespace velmora::highscore {

// Where the limiters read the time; tests substitute a clock they move by hand.
using SteadyClock = std::function<std::chrono::steady_clock::time_point()>;

// The real monotonic clock.
SteadyClock systemSteadyClock();

// A token bucket per key (an installation or a client address), held in memory only.
class RateLimiter {
 public:
  // Outcome of one request: admitted, or how many whole seconds until a token is back.
  struct Decision {
    bool admitted;
    int retryAfterSeconds;
  };

  // A limit of zero or fewer requests a minute admits everything.
  RateLimiter(RateLimit limit, std::size_t maxKeys, SteadyClock clock);

  // Takes one token from the bucket of `key`, or says how long to wait for one.
  Decision take(std::string_view key);

  // Keys remembered at the moment.
  std::size_t keyCount();

 private:
  struct Bucket {
    double tokens;
    std::chrono::steady_clock::time_point updated;
  };
  struct Shard {
    std::mutex mutex;
    std::unordered_map<std::string, Bucket> buckets;
  };
  static constexpr std::size_t kShards = 16;

  void makeRoom(Shard& shard, std::chrono::steady_clock::time_point now);

  RateLimit limit_;
  double tokensPerSecond_;
  std::size_t maxKeysPerShard_;
  SteadyClock clock_;
  std::array<Shard, kShards> shards_;
};

}  // namespace velmora::highscore
