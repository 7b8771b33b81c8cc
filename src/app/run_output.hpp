#pragma once
// What `velmora` writes at exit: the run report (one JSON object) and the scene dump (one JSON
// object per scene object, in scene order).

#include <array>
#include <ostream>
#include <string_view>

#include "engine/runtime/runtime.hpp"

namespace velmora::app {

// The report's wall-clock fields: frame times in milliseconds (median, p90, p99, max) of the
// whole frame, of its simulation part and of its render part. They differ from run to run; every
// other field of a seeded headless run is reproducible.
extern const std::array<std::string_view, 3> kTimingKeys;

// Writes {"frames": N, ...the game's report values, ...the frame times} as one line.
void writeReport(const engine::Runtime& runtime, std::ostream& out);
// Writes one line per object: path, name, tag, active (own flag), world position and scale.
void writeSceneDump(const engine::Scene& scene, std::ostream& out);

}  // namespace velmora::app
