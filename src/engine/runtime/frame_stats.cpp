#include "engine/runtime/frame_stats.hpp"

#include <algorithm>
#include <cmath>

namespace velmora::engine {
namespace {

constexpr double kSmallest = 1e-7;  // seconds: the upper edge of bucket 0
const double kLogStep = std::log(1.01);

int bucketOf(double seconds) {
  if (!(seconds > kSmallest)) return 0;
  return static_cast<int>(std::ceil(std::log(seconds / kSmallest) / kLogStep));
}

double upperEdge(int bucket) { return kSmallest * std::exp(bucket * kLogStep); }

}  // namespace

void FrameTimeStats::add(double seconds) {
  if (!(seconds > 0)) seconds = 0;
  int b = std::min(bucketOf(seconds), kBuckets - 1);
  ++buckets_[static_cast<std::size_t>(b)];
  ++count_;
  max_ = std::max(max_, seconds);
}

void FrameTimeStats::reset() {
  buckets_.fill(0);
  count_ = 0;
  max_ = 0;
}

double FrameTimeStats::quantile(double q) const {
  if (count_ == 0) return 0;
  q = std::clamp(q, 0.0, 1.0);
  // The rank of the wanted duration, 1-based: the median of 5 is the 3rd, of 4 the 2nd.
  auto rank = static_cast<std::uint64_t>(std::ceil(q * static_cast<double>(count_)));
  rank = std::max<std::uint64_t>(rank, 1);
  std::uint64_t seen = 0;
  for (int b = 0; b < kBuckets; ++b) {
    seen += buckets_[static_cast<std::size_t>(b)];
    // The last bucket holds everything longer: its edge is the longest duration.
    if (seen >= rank) return b == kBuckets - 1 ? max_ : std::min(upperEdge(b), max_);
  }
  return max_;
}

FrameTimeSummary FrameTimeStats::summary() const {
  return {quantile(0.5) * 1e3, quantile(0.9) * 1e3, quantile(0.99) * 1e3, max_ * 1e3, count_};
}

}  // namespace velmora::engine
