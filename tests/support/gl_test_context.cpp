/*
 * Hands out graphics objects that are made on the first call and shared by later ones, so state a
 * test leaves in them reaches the next.
 */
#include "support/gl_test_context.hpp"

#include "engine/render/gl_context.hpp"
#include "engine/render/scene_renderer.hpp"

namespace velmora::tests {

engine::GlContext* keptOffscreenContext(std::string& error) {
  static std::string reason;
  // Released from its owner and never deleted. A failed attempt is kept too: later calls give null
  // and the same reason without trying again.
  static engine::GlContext* context = engine::GlContext::createOffscreen(reason).release();
  if (!context) {
    error = reason;
    return nullptr;
  }
  context->makeCurrent();
  return context;
}

engine::SceneRenderer* keptOffscreenSceneRenderer(std::string& error) {
  static std::string reason;
  static engine::SceneRenderer* renderer =
      engine::SceneRenderer::createOffscreen(320, 180, {}, reason).release();
  if (!renderer) {
    error = reason;
    return nullptr;
  }
  renderer->renderer();  // waits for the shader warm-up, whose thread has the context till then
  return renderer;
}

}  // namespace velmora::tests
