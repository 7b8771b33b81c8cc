#include "app/window_backends.hpp"

#include <SDL.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "engine/assets/asset_library.hpp"
#include "engine/assets/image.hpp"
#include "engine/audio/sdl_audio.hpp"
#include "engine/input/sdl_input.hpp"
#include "engine/render/gl_context.hpp"
#include "engine/render/scene_renderer.hpp"
#include "engine/runtime/engine_log.hpp"
#include "engine/services/system.hpp"

namespace velmora::app {

namespace {

void log(std::string_view line) { engine::logLine(line); }
// A speaker that does not start is something the player notices: say it on the terminal too.
void warn(std::string_view line) { engine::logWarning(line); }

// The window's icon from the game's own picture; a missing or broken file leaves the default.
void setWindowIcon(SDL_Window* window, const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
  if (bytes.empty()) return;
  try {
    engine::Image image = engine::decodePng(bytes, file.string());
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        image.pixels.data(), image.width, image.height, 32, image.width * 4,
        SDL_PIXELFORMAT_RGBA32);
    if (!surface) return;
    SDL_SetWindowIcon(window, surface);
    SDL_FreeSurface(surface);
  } catch (const std::exception& e) {
    log(std::string("window icon: ") + e.what());
  }
}

}  // namespace

std::optional<engine::Backends> makeWindowBackends(const engine::RuntimeConfig& config,
                                                   bool fullscreen, std::string& error) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    error = std::string("no window system (") + SDL_GetError() + "); use --headless";
    return std::nullopt;
  }
  // SDL falls back to its invisible drivers when there is no display; a window nobody sees is no
  // window (they are used only when asked for by name, e.g. SDL_VIDEODRIVER=offscreen).
  const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  if ((driver == "offscreen" || driver == "dummy") && !(asked && *asked)) {
    error = "no window system (no display to open a window on); use --headless";
    return std::nullopt;
  }
  engine::setGlWindowAttributes();
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  // The window is kept to the end of the process, as is its GL context.
  SDL_Window* window = SDL_CreateWindow("Velmora", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        config.width, config.height, flags);
  if (!window) {
    error = std::string("cannot open a window: ") + SDL_GetError();
    return std::nullopt;
  }
  setWindowIcon(window, config.assetsDir / "Images" / "icon.png");
  // Game pads are optional: without the subsystem the game plays by touch, mouse and keys.
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
    log(std::string("input: no game pad support (") + SDL_GetError() + ")");
  engine::Backends backends;
  auto render = engine::SceneRenderer::createForWindow(window, log, error);
  if (!render) return std::nullopt;
  backends.render = std::move(render);
  backends.input = std::make_unique<engine::SdlInput>(window, config.width, config.height);
  // Clips are looked up in the runtime's asset library when first played.
  auto audio = engine::SdlAudio::open(
      [](platform::AudioClip clip) -> const engine::Sound* {
        const engine::AssetLibrary* library = engine::currentAssetLibrary();
        return library ? library->clip(clip) : nullptr;
      },
      warn);
  // Music is decoded while it plays, never whole.
  if (audio)
    audio->setStreams([](platform::AudioClip clip) -> std::unique_ptr<engine::SoundStream> {
      const engine::AssetLibrary* library = engine::currentAssetLibrary();
      return library ? library->openStream(clip) : nullptr;
    });
  backends.audio = std::move(audio);
  backends.system = engine::makeDesktopSystem(log);
  return backends;
}

std::unique_ptr<engine::RenderBackend> makeOffscreenRenderer(const engine::RuntimeConfig& config,
                                                             std::string& error) {
  return engine::SceneRenderer::createOffscreen(config.width, config.height, log, error);
}

}  // namespace velmora::app
