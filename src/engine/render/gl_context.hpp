#pragma once
// An OpenGL 3.3 core context made through SDL: on a window of the real build, or offscreen (SDL's
// "offscreen" video driver over EGL, Mesa llvmpipe) for screenshots and tests. The WebAssembly
// build makes a WebGL2 context on the page's canvas instead (engine/web/browser/).

#include <memory>
#include <string>

struct SDL_Window;

namespace velmora::engine {

// Owns an SDL GL context (and, offscreen, the hidden window it lives on). Current after creation.
class GlContext {
 public:
  ~GlContext();
  GlContext(const GlContext&) = delete;
  GlContext& operator=(const GlContext&) = delete;

  // A context on an SDL window created with SDL_WINDOW_OPENGL; null with the reason in error.
  static std::unique_ptr<GlContext> createForWindow(SDL_Window* window, std::string& error);
  // An offscreen context (needs no display); null with the reason in error when no GL 3.3 core
  // context can be made.
  static std::unique_ptr<GlContext> createOffscreen(std::string& error);
  // A WebGL2 context on the page's canvas named by a CSS selector (WebAssembly build only);
  // null with the reason in error.
  static std::unique_ptr<GlContext> createForCanvas(const std::string& selector,
                                                    std::string& error);

  // The window the context draws to (the hidden one when offscreen).
  SDL_Window* window() const { return window_; }
  // Whether this context has no visible window.
  bool offscreen() const { return ownsWindow_; }
  // Makes the context current on this thread.
  void makeCurrent();
  // Whether this context is the one current on this thread.
  bool isCurrent() const;
  // Makes no context current on this thread (so another thread may take this one).
  void release();
  // Frees what the windowing layer keeps for the calling thread; the last call of a thread of
  // ours that made a context current.
  static void endThread();
  // Whether the context has been taken away (a browser may, then give it back with nothing in
  // it); never on the desktop.
  bool lost() const;
  // Shows the default framebuffer (no-op offscreen and in the browser, which shows each frame).
  void swap();
  // Size in pixels of the default framebuffer (the window's drawable, the canvas); false when
  // there is none.
  bool drawableSize(int& width, int& height) const;
  // "GL version | renderer" text for the log.
  std::string description() const;

 private:
  GlContext() = default;
  SDL_Window* window_ = nullptr;
  void* context_ = nullptr;
  bool ownsWindow_ = false;
  std::string canvas_;  // the canvas selector of a browser context
};

// Sets the GL attributes (3.3 core, depth, double buffer) used for every window; call before
// creating a window with SDL_WINDOW_OPENGL.
void setGlWindowAttributes();

}  // namespace velmora::engine
