/*
 * Meters requests with one token bucket per key, spread over shards that each have a mutex, so
 * keys in different shards do not block each other. take() picks the shard by hash and, under its
 * lock, makes room for a new key, refills the bucket for the time passed, then spends a token or
 * works out the wait. Refilling on access means no timer is needed.
 */
#include "rate_limiter.hpp"

#include <algorithm>
#include <cmath>

namespace velmora::highscore {

SteadyClock systemSteadyClock() {
  return [] { return std::chrono::steady_clock::now(); };
}

RateLimiter::RateLimiter(RateLimit limit, std::size_t maxKeys, SteadyClock clock)
    : limit_(limit),
      tokensPerSecond_(limit.perMinute / 60.0),
      maxKeysPerShard_(std::max<std::size_t>(1, maxKeys / kShards)),
      clock_(std::move(clock)) {}

RateLimiter::Decision RateLimiter::take(std::string_view key) {
  // Returning here also keeps the wait below from dividing by a refill rate of zero.
  if (limit_.perMinute <= 0) return {true, 0};
  const auto now = clock_();
  Shard& shard = shards_[std::hash<std::string_view>{}(key) % kShards];
  std::lock_guard lock(shard.mutex);

  auto found = shard.buckets.find(std::string(key));
  if (found == shard.buckets.end()) {
    makeRoom(shard, now);
    found = shard.buckets.emplace(std::string(key), Bucket{limit_.burst, now}).first;
  }
  Bucket& bucket = found->second;
  const double elapsed = std::chrono::duration<double>(now - bucket.updated).count();
  // Another thread may have stored a later time while this one waited for the lock; a negative
  // elapsed then counts as zero.
  bucket.tokens = std::min(limit_.burst, bucket.tokens + std::max(0.0, elapsed) * tokensPerSecond_);
  bucket.updated = now;
  if (bucket.tokens >= 1.0) {
    bucket.tokens -= 1.0;
    return {true, 0};
  }
  // At 30 requests a minute 0.5 tokens return a second, so a bucket holding 0.25 waits 1.5
  // seconds, reported as 2.
  const double wait = (1.0 - bucket.tokens) / tokensPerSecond_;
  return {false, std::max(1, static_cast<int>(std::ceil(wait)))};
}

std::size_t RateLimiter::keyCount() {
  std::size_t count = 0;
  for (Shard& shard : shards_) {
    std::lock_guard lock(shard.mutex);
    count += shard.buckets.size();
  }
  return count;
}

// The caller must hold the shard's mutex.
void RateLimiter::makeRoom(Shard& shard, std::chrono::steady_clock::time_point now) {
  if (shard.buckets.size() < maxKeysPerShard_) return;
  // A bucket that has refilled behaves exactly like one never seen: forget those first.
  std::erase_if(shard.buckets, [&](const auto& entry) {
    const double elapsed = std::chrono::duration<double>(now - entry.second.updated).count();
    return entry.second.tokens + elapsed * tokensPerSecond_ >= limit_.burst;
  });
  // Still full (many keys busy at once): drop one so memory stays bounded.
  if (shard.buckets.size() >= maxKeysPerShard_) shard.buckets.erase(shard.buckets.begin());
}

}  // namespace velmora::highscore
