#include "engine/render/gl_context.hpp"

#include <SDL2/SDL.h>
#include <epoxy/gl.h>

namespace velmora::engine {

namespace {

// Whether the current context is at least GL 3.3.
bool hasGl33(std::string& error) {
  const int version = epoxy_gl_version();
  if (version < 33 || epoxy_is_desktop_gl() == 0) {
    error = "OpenGL 3.3 core is not available (got version " + std::to_string(version / 10) + "." +
            std::to_string(version % 10) + ")";
    return false;
  }
  return true;
}

}  // namespace

void setGlWindowAttributes() {
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
}

GlContext::~GlContext() {
  if (context_) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
  if (ownsWindow_ && window_) SDL_DestroyWindow(window_);
  // SDL video stays up for the rest of the process: shutting it down unloads the GL driver,
  // which is pointless at exit and hides its allocations from the leak checker's reports.
}

std::unique_ptr<GlContext> GlContext::createForWindow(SDL_Window* window, std::string& error) {
  std::unique_ptr<GlContext> ctx(new GlContext());
  ctx->window_ = window;
  setGlWindowAttributes();
  ctx->context_ = SDL_GL_CreateContext(window);
  if (!ctx->context_) {
    error = std::string("cannot create an OpenGL 3.3 core context: ") + SDL_GetError();
    return nullptr;
  }
  if (!hasGl33(error)) return nullptr;
  SDL_GL_SetSwapInterval(1);
  return ctx;
}

std::unique_ptr<GlContext> GlContext::createOffscreen(std::string& error) {
  std::unique_ptr<GlContext> ctx(new GlContext());
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
    // No display is needed: SDL's offscreen driver renders through EGL.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      error = std::string("cannot start SDL video for offscreen rendering: ") + SDL_GetError();
      return nullptr;
    }
  }
  setGlWindowAttributes();
  ctx->window_ =
      SDL_CreateWindow("velmora offscreen", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (!ctx->window_) {
    error = std::string("cannot create an offscreen GL surface: ") + SDL_GetError();
    return nullptr;
  }
  ctx->ownsWindow_ = true;
  ctx->context_ = SDL_GL_CreateContext(ctx->window_);
  if (!ctx->context_) {
    error = std::string("cannot create an OpenGL 3.3 core context: ") + SDL_GetError();
    return nullptr;
  }
  if (!hasGl33(error)) return nullptr;
  return ctx;
}

void GlContext::makeCurrent() { SDL_GL_MakeCurrent(window_, static_cast<SDL_GLContext>(context_)); }

bool GlContext::isCurrent() const { return SDL_GL_GetCurrentContext() == context_; }

void GlContext::release() { SDL_GL_MakeCurrent(window_, nullptr); }

void GlContext::endThread() { SDL_TLSCleanup(); }

bool GlContext::lost() const { return false; }

bool GlContext::drawableSize(int& width, int& height) const {
  if (!window_) return false;
  SDL_GL_GetDrawableSize(window_, &width, &height);
  return width > 0 && height > 0;
}

std::unique_ptr<GlContext> GlContext::createForCanvas(const std::string&, std::string& error) {
  error = "a canvas context exists only in the WebAssembly build";
  return nullptr;
}

void GlContext::swap() {
  if (!ownsWindow_) SDL_GL_SwapWindow(window_);
}

std::string GlContext::description() const {
  const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  return std::string(version ? version : "?") + " | " + (renderer ? renderer : "?");
}

}  // namespace velmora::engine

// Mesa's software driver keeps some allocations (compiled shader state) until the process ends;
// in sanitised builds the leak checker is told they are the driver's, not ours.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:swrast_dri.so\nleak:libgallium\nleak:libLLVM\nleak:libGLX_mesa.so\nleak:libEGL_mesa."
         "so\n"
         "leak:libglapi.so\n";
}
