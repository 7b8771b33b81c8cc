#pragma once
// Frame-time statistics over any number of frames in bounded memory: durations are counted in
// buckets 1% wide (from 0.1 µs to 100 s), so a percentile is exact to within 1% and an hours-long
// session costs the same few kilobytes as a short one. The longest duration is kept exactly.

#include <array>
#include <cstdint>

namespace velmora::engine {

// Median, p90, p99 and the longest of a set of durations, in milliseconds.
struct FrameTimeSummary {
  double median = 0, p90 = 0, p99 = 0, max = 0;
  std::uint64_t count = 0;
};

// A histogram of durations.
class FrameTimeStats {
 public:
  // Counts one duration in seconds (negative counts as 0).
  void add(double seconds);
  // Forgets everything counted.
  void reset();
  // Durations counted.
  std::uint64_t count() const { return count_; }
  // The duration below which the fraction q (0..1) of the counted ones lie, in seconds: the
  // upper edge of the bucket that holds it, capped by the longest duration; 0 when empty.
  double quantile(double q) const;
  // The longest duration counted, in seconds.
  double max() const { return max_; }
  // Median, p90, p99 and max in milliseconds.
  FrameTimeSummary summary() const;

 private:
  static constexpr int kBuckets = 2100;  // ln(1e9) / ln(1.01) ≈ 2083 steps from 0.1 µs to 100 s
  std::array<std::uint32_t, kBuckets> buckets_{};
  std::uint64_t count_ = 0;
  double max_ = 0;
};

}  // namespace velmora::engine
