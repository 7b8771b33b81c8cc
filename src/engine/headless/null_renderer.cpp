/*
 * Counts the frames it is asked to draw and answers a screenshot request with a log line and
 * false.
 */
#include "engine/headless/null_renderer.hpp"

#include "engine/runtime/engine_log.hpp"

namespace velmora::engine {

void NullRenderer::render(const Scene&, AssetLibrary&) { ++frames_; }

bool NullRenderer::writeScreenshot(const std::string& path) {
  logLine("screenshot " + path + ": nothing is drawn without a renderer");
  return false;
}

}  // namespace velmora::engine
