#include "plausibility.hpp"

#include <algorithm>

namespace velmora::highscore {

Plausibility judgeUpload(const std::optional<UploadHistory>& history, std::int64_t score,
                         std::int64_t tries, std::int64_t now) {
  if (history && tries < history->lastTry) return Plausibility::TryWentDown;
  const bool dated = history && history->lastUploadAt;
  const std::int64_t elapsed =
      dated ? std::max<std::int64_t>(0, now - *history->lastUploadAt) : kFirstUploadSeconds;
  const double seconds = static_cast<double>(elapsed + kUploadClockSlackSeconds);
  const std::int64_t carried = dated ? history->lastScore : 0;
  if (static_cast<double>(score - carried) > kMaxPointsPerSecond * seconds) {
    return Plausibility::ScoreTooFast;
  }
  // Without a dated upload nothing tells how long the installation has played, so its counter
  // may stand anywhere.
  if (dated && static_cast<double>(tries - history->lastTry - kTrySlack) > seconds / kMinSecondsPerTry) {
    return Plausibility::TriesTooFast;
  }
  return Plausibility::Plausible;
}

}  // namespace velmora::highscore
