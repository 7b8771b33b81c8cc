#pragma once

#include <cstdint>
#include <optional>

namespace velmora::highscore {

// The fastest a run can score. The track moves at the running character's speed, which eases
// towards its jump speed while it is in the air; the fastest in the catalogue is 8 units a
// second (ground speeds go up to 6). Obstacles stand on block positions 2 units apart, never two
// on one position (an interval draw of 0 stops placement instead), and each scores one point
// when passed. So no run scores more than 8 / 2 = 4 points a second, and the first obstacle
// stands 18 units ahead of the start on top of that.
inline constexpr double kMaxPointsPerSecond = 4.0;
// The quickest a try can follow the one before: a try is a run start or a retry, and each ends
// at a death whose upload the game sends at once; even a run that dies on its first jump takes
// longer than this.
inline constexpr double kMinSecondsPerTry = 1.0;
// Added to the time between two uploads for the network's delays and the clock's granularity.
inline constexpr std::int64_t kUploadClockSlackSeconds = 5;
// Tries a counter may run ahead of the time besides, for restarts that end without an upload.
inline constexpr std::int64_t kTrySlack = 5;
// How long a first upload's run may have lasted, since no earlier upload dates it: ten minutes
// of the fastest scoring, 2,400 points, far above what a first run scores.
inline constexpr std::int64_t kFirstUploadSeconds = 600;

// What the service knows of an installation's previous upload.
struct UploadHistory {
  std::int64_t lastTry = 0;
  std::optional<std::int64_t> lastUploadAt;  // unknown for installations from before it was kept
  std::int64_t lastScore = 0;
};

enum class Plausibility { Plausible, TryWentDown, ScoreTooFast, TriesTooFast };

// Whether an upload of `score` on try `tries` at wall-clock second `now` can come from the game,
// after `history` (none for an installation's first upload). A retry continues its run's score,
// so the score may exceed the previous upload's only by what the time since allows.
Plausibility judgeUpload(const std::optional<UploadHistory>& history, std::int64_t score,
                         std::int64_t tries, std::int64_t now);

}  // namespace velmora::highscore
