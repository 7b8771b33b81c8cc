#pragma once
// The render backend of the window build and of screenshots: each frame it walks the scene (the
// camera, the lights, every active mesh renderer with its world matrix and material, particles,
// the sky, then every active interface element in scene order) into a FrameDesc and has the GL
// renderer draw it, on a window or offscreen.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "engine/render/frame_desc.hpp"
#include "engine/render/gl_context.hpp"
#include "engine/render/gl_renderer.hpp"
#include "engine/render/shader_warmup.hpp"
#include "engine/runtime/backends.hpp"

struct SDL_Window;

namespace velmora::engine {

class Scene;
class AssetLibrary;

// Draws the scene with OpenGL.
class SceneRenderer : public RenderBackend {
 public:
  // Where the renderer's log lines go.
  using LogSink = std::function<void(std::string_view line)>;

  // Draws on a window made with SDL_WINDOW_OPENGL (shown every frame); null with the reason in
  // error when no GL 3.3 context can be made or a shader does not build.
  static std::unique_ptr<SceneRenderer> createForWindow(SDL_Window* window, LogSink log,
                                                        std::string& error);
  // Draws on the page's canvas named by a CSS selector, at its pixel size (WebAssembly build);
  // null with the reason in error when no WebGL2 context can be made.
  static std::unique_ptr<SceneRenderer> createForCanvas(const std::string& selector, LogSink log,
                                                        std::string& error);
  // Draws offscreen at width x height (screenshots of headless runs, tests); null with the
  // reason in error as above.
  static std::unique_ptr<SceneRenderer> createOffscreen(int width, int height, LogSink log,
                                                        std::string& error);
  ~SceneRenderer() override;

  void render(const Scene& scene, AssetLibrary& assets) override;
  bool writeScreenshot(const std::string& path) override;
  int drawCallsLastFrame() const override { return renderer_ ? renderer_->stats().drawCalls : 0; }

  // Builds what a frame of the scene draws (the renderer's own view of the scene; for tests).
  void buildFrame(const Scene& scene, const AssetLibrary& assets, FrameDesc& frame);
  // The GL renderer (counts and pixels of the last frame); waits for the warm-up first, whose
  // thread has the context until then.
  GlRenderer& renderer() {
    finishWarmup();
    return *renderer_;
  }
  // The threads warming the driver's shader variants for the first frame, done once its first
  // GL call is made (null when warming does not pay on this driver).
  const ShaderWarmup* warmup() const { return warmup_.get(); }
  // The field that shows the entry caret (0: none); by default the runtime's focused field.
  void setFocusedField(std::function<std::uint32_t()> focused) { focused_ = std::move(focused); }
  // Seconds the caret blinks by; by default the runtime's interface time (else the wall clock).
  void setInterfaceClock(std::function<double()> clock) { clock_ = std::move(clock); }

 private:
  SceneRenderer() = default;
  // Makes the GL renderer; false with the shader's one-line error when a program cannot be built.
  bool makeRenderer(std::string& error);
  // Whether a frame can be drawn: false while the context is lost; once it is back, a fresh GL
  // renderer is made first.
  bool canDraw();
  // A renderer drawing through context (nothing when there is no context or no GL renderer).
  static std::unique_ptr<SceneRenderer> onContext(std::unique_ptr<GlContext> context, LogSink log,
                                                  std::string& error);
  // Starts warming the first frame's shader variants where that pays.
  void startWarmup(bool toWindow);
  // Waits for the warm-up (if any is still running) and takes the context back.
  void finishWarmup();
  const FontData* font(const AssetLibrary& assets, const std::string& path);

  LogSink log_;
  std::unique_ptr<GlContext> context_;
  std::unique_ptr<GlRenderer> renderer_;
  std::unique_ptr<ShaderWarmup> warmup_;
  int width_ = 1280, height_ = 720;
  bool offscreen_ = false;
  bool firstFrameLogged_ = false;
  bool rebuildFailureLogged_ = false;
  FrameDesc frame_;
  std::vector<glm::mat4> worlds_;
  std::vector<char> active_;
  std::function<std::uint32_t()> focused_;
  std::function<double()> clock_;
  // Fonts read from disk when the library did not load them (the default font), by path.
  std::map<std::string, std::unique_ptr<FontData>, std::less<>> ownFonts_;
};

}  // namespace velmora::engine
