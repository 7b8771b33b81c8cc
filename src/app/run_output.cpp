/*
 * Turns a runtime's figures and a scene's objects into JSON text, written piece by piece to a
 * stream the caller owns. Small helpers each return one finished JSON value as a string, and the
 * two writers join these with literal keys and commas. Strings go through the JSON library for
 * quoting and escaping, while numbers take a separate path that keeps them short. Nothing is kept
 * between calls.
 */
#include "app/run_output.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>
#include <string>
#include <variant>

#include "engine/support/shortest_number.hpp"

namespace velmora::app {
namespace {

// The shortest text that reads back as the same float (JSON has no NaN or infinity: null).
std::string number(float value) {
  if (!std::isfinite(value)) return "null";
  char buffer[32];
  char* end = engine::writeShortest(buffer, buffer + sizeof buffer, value);
  return end ? std::string(buffer, end) : "null";
}

std::string quoted(const std::string& text) {
  // Names are the game's own; a stray invalid byte is replaced rather than failing the dump.
  return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string vec(platform::Vec3 v) {
  return "[" + number(v.x) + ", " + number(v.y) + ", " + number(v.z) + "]";
}

// An int or float is tried first; what remains must be a string, as std::get throws for any other
// alternative.
std::string valueText(const platform::ReportValue& value) {
  if (const int* i = std::get_if<int>(&value)) return std::to_string(*i);
  if (const float* f = std::get_if<float>(&value)) return number(*f);
  return quoted(std::get<std::string>(value));
}

// {"median": ..., "p90": ..., "p99": ..., "max": ...} in milliseconds.
std::string summary(const engine::FrameTimeStats& stats) {
  engine::FrameTimeSummary s = stats.summary();
  return "{\"median\": " + number(static_cast<float>(s.median)) +
         ", \"p90\": " + number(static_cast<float>(s.p90)) +
         ", \"p99\": " + number(static_cast<float>(s.p99)) +
         ", \"max\": " + number(static_cast<float>(s.max)) + "}";
}

}  // namespace

// The same names are spelled out again where writeReport writes the summaries, so a change here
// has to be made there too.
const std::array<std::string_view, 3> kTimingKeys = {"frame_ms", "simulation_ms", "render_ms"};

void writeReport(const engine::Runtime& runtime, std::ostream& out) {
  // Written first and unconditionally, so every later field can begin with a comma.
  out << "{\"frames\": " << runtime.frameNumber();
  for (const auto& [key, value] : runtime.reportValues()) {
    if (key == "frames") continue;  // the engine's own count
    // A game value under one of these names would put the key into the object twice, since the
    // summaries follow below.
    if (std::find(kTimingKeys.begin(), kTimingKeys.end(), key) != kTimingKeys.end()) continue;
    out << ", " << quoted(key) << ": " << valueText(value);
  }
  const engine::FrameTimes& t = runtime.frameTimes();
  out << ", \"frame_ms\": " << summary(t.frame) << ", \"simulation_ms\": " << summary(t.simulation)
      << ", \"render_ms\": " << summary(t.render);
  out << "}\n";
}

void writeSceneDump(const engine::Scene& scene, std::ostream& out) {
  for (std::uint32_t id : scene.order()) {
    const engine::ObjectData* object = scene.get(id);
    std::string path = object->name;
    // Climbs until a parent id finds no object, putting each name in front: "Label" in "Panel" in
    // "Canvas" grows from "Label" to "Panel/Label" to "Canvas/Panel/Label".
    for (const engine::ObjectData* p = scene.get(object->parent); p; p = scene.get(p->parent))
      path = p->name + "/" + path;
    const engine::WorldTransform& w = scene.world(*object);
    out << "{\"path\": " << quoted(path) << ", \"name\": " << quoted(object->name)
        << ", \"tag\": " << quoted(scene.tagName(*object))
        << ", \"active\": " << (object->active ? "true" : "false")
        << ", \"position\": " << vec(w.position) << ", \"scale\": " << vec(w.scale) << "}\n";
  }
}

}  // namespace velmora::app
