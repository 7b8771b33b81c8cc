// The GL context of the WebAssembly build: WebGL2 (OpenGL ES 3.0, GLSL ES 3.00) on the page's
// canvas. The browser shows each frame when the frame callable returns, so swap does nothing.

#include <emscripten/html5.h>
#include <GLES3/gl3.h>

#include "engine/render/gl_context.hpp"

namespace velmora::engine {

void setGlWindowAttributes() {}

GlContext::~GlContext() {
  if (context_)
    emscripten_webgl_destroy_context(
        static_cast<EMSCRIPTEN_WEBGL_CONTEXT_HANDLE>(reinterpret_cast<std::intptr_t>(context_)));
}

std::unique_ptr<GlContext> GlContext::createForWindow(SDL_Window*, std::string& error) {
  error = "there are no SDL windows in the browser; use a canvas";
  return nullptr;
}

std::unique_ptr<GlContext> GlContext::createOffscreen(std::string& error) {
  error = "no offscreen context in the browser; use a canvas";
  return nullptr;
}

std::unique_ptr<GlContext> GlContext::createForCanvas(const std::string& selector,
                                                      std::string& error) {
  EmscriptenWebGLContextAttributes attributes;
  emscripten_webgl_init_context_attributes(&attributes);
  attributes.majorVersion = 2;
  attributes.minorVersion = 0;
  attributes.alpha = EM_FALSE;
  attributes.depth = EM_TRUE;  // the renderer draws a window's frame straight into it
  attributes.stencil = EM_FALSE;
  attributes.antialias = EM_FALSE;
  attributes.premultipliedAlpha = EM_FALSE;
  attributes.preserveDrawingBuffer = EM_FALSE;
  attributes.powerPreference = EM_WEBGL_POWER_PREFERENCE_HIGH_PERFORMANCE;
  attributes.failIfMajorPerformanceCaveat = EM_FALSE;
  EMSCRIPTEN_WEBGL_CONTEXT_HANDLE handle =
      emscripten_webgl_create_context(selector.c_str(), &attributes);
  if (handle <= 0) {
    error = "this browser gives no WebGL2 context (error " + std::to_string(handle) + ")";
    return nullptr;
  }
  // A phone's browser takes the context away when it needs the GPU elsewhere; claiming the loss
  // (true: the event's default is prevented) is what makes it give the context back later.
  emscripten_set_webglcontextlost_callback(
      selector.c_str(), nullptr, EM_FALSE,
      [](int, const void*, void*) -> EM_BOOL { return EM_TRUE; });
  std::unique_ptr<GlContext> ctx(new GlContext());
  ctx->context_ = reinterpret_cast<void*>(static_cast<std::intptr_t>(handle));
  ctx->canvas_ = selector;
  ctx->makeCurrent();
  return ctx;
}

void GlContext::makeCurrent() {
  emscripten_webgl_make_context_current(
      static_cast<EMSCRIPTEN_WEBGL_CONTEXT_HANDLE>(reinterpret_cast<std::intptr_t>(context_)));
}

bool GlContext::isCurrent() const {
  return emscripten_webgl_get_current_context() ==
         static_cast<EMSCRIPTEN_WEBGL_CONTEXT_HANDLE>(reinterpret_cast<std::intptr_t>(context_));
}

// The page has one thread that draws: nothing to hand over, nothing kept per thread.
void GlContext::release() {}
void GlContext::endThread() {}

bool GlContext::lost() const {
  return emscripten_is_webgl_context_lost(
      static_cast<EMSCRIPTEN_WEBGL_CONTEXT_HANDLE>(reinterpret_cast<std::intptr_t>(context_)));
}

void GlContext::swap() {}

bool GlContext::drawableSize(int& width, int& height) const {
  if (canvas_.empty()) return false;
  return emscripten_get_canvas_element_size(canvas_.c_str(), &width, &height) ==
             EMSCRIPTEN_RESULT_SUCCESS &&
         width > 0 && height > 0;
}

std::string GlContext::description() const {
  const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  return std::string(version ? version : "?") + " | " + (renderer ? renderer : "?");
}

}  // namespace velmora::engine
