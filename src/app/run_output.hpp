#pragma once
// What `velmora` writes at exit: the run report (one JSON object) and the scene dump (one JSON
// object per scene object, in scene order).

#include <ostream>

#include "engine/runtime/runtime.hpp"

namespace velmora::app {

// Writes {"frames": N, ...the game's report values} as one line.
void writeReport(const engine::Runtime& runtime, std::ostream& out);
// Writes one line per object: path, name, tag, active (own flag), world position and scale.
void writeSceneDump(const engine::Scene& scene, std::ostream& out);

}  // namespace velmora::app
