// velmora in the browser: the same game and engine as the desktop program, with the browser's
// backends (WebGL2 canvas, HTML5 input, the built-in OpenAL, fetch, IndexedDB). The page loads
// this module; main() mounts the stored data, and velmora_start() makes the game and hands the
// frame callable to requestAnimationFrame: one frame of the game per animation frame.

#include <emscripten.h>
#include <emscripten/html5.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <variant>

#include "app/game_session.hpp"
#include "app/run_output.hpp"
#include "engine/assets/asset_library.hpp"
#include "engine/audio/openal_audio.hpp"
#include "engine/render/scene_renderer.hpp"
#include "engine/replay/replay_script.hpp"
#include "engine/runtime/engine_log.hpp"
#include "engine/runtime/runtime.hpp"
#include "engine/scene/scene.hpp"
#include "engine/web/browser/browser_system.hpp"
#include "engine/web/browser/fetch_http_backend.hpp"
#include "engine/web/browser/html5_input.hpp"
#include "engine/web/browser/stored_files.hpp"
#include "platform/errors.hpp"

namespace {

using namespace velmora;

constexpr const char* kCanvas = "#canvas";
constexpr const char* kDataDir = "/data";
constexpr const char* kAssetsDir = "/assets";

std::unique_ptr<app::GameSession> gSession;
engine::Html5Input* gInput = nullptr;  // the session's input backend
std::string gReport;  // the last report handed to the page
// Time the frame callable took, for the page's figures: last frame and a running sum.
double gLastFrameMs = 0, gFrameMsSum = 0, gFramesTimed = 0;

void log(std::string_view line) { engine::logLine(line); }

// An option the page set in Module.velmoraOptions (from its address), "" when not set.
EM_JS(char*, velmora_page_option, (const char* name), {
  const options = Module.velmoraOptions || {};
  const value = options[UTF8ToString(name)];
  if (value === undefined || value === null) return 0;
  return allocateUTF8(String(value));
});

std::string option(const char* name) {
  char* value = velmora_page_option(name);
  if (!value) return "";
  std::string out(value);
  std::free(value);
  return out;
}

// Resumes the page's audio (browsers keep it suspended until a user gesture).
EM_JS(void, velmora_unlock_audio, (), {
  if (typeof AL !== "undefined" && AL.contexts) {
    for (const ctx of Object.values(AL.contexts)) {
      if (ctx && ctx.audioCtx && ctx.audioCtx.state === "suspended") ctx.audioCtx.resume();
    }
  }
});

// Tells the page that the game runs (it takes its loading screen away).
EM_JS(void, velmora_started, (const char* error), {
  if (Module.onVelmoraStarted) Module.onVelmoraStarted(error ? UTF8ToString(error) : null);
});

// The text field of the game that has the keyboard focus and is on screen (nothing: none).
const engine::ObjectData* focusedField() {
  if (!gSession) return nullptr;
  engine::Runtime& runtime = gSession->runtime();
  const std::uint32_t field = runtime.interfaceEvents().focusedField();
  if (field == 0 || !runtime.scene().isActiveInScene(field)) return nullptr;
  return runtime.scene().get(field);
}

void frame() {
  if (!gSession) return;
  const double started = emscripten_get_now();
  const bool more = gSession->frame();
  // While a field of the game takes typing, the page's text input holds the focus, which brings
  // up a phone's keyboard.
  if (gInput) gInput->setTextWanted(focusedField() != nullptr);
  gLastFrameMs = emscripten_get_now() - started;
  gFrameMsSum += gLastFrameMs;
  ++gFramesTimed;
  if (!more) {
    // The game asked to quit (or the frames are done): the page stays, showing the last frame.
    emscripten_cancel_main_loop();
    gSession->finish();
  }
}

std::string startGame() {
  engine::RuntimeConfig config;
  config.headless = false;
  config.assetsDir = kAssetsDir;
  config.dataDir = kDataDir;
  config.logDir = kDataDir;
  int w = 0, h = 0;
  emscripten_get_canvas_element_size(kCanvas, &w, &h);
  if (w > 0 && h > 0) {
    config.width = w;
    config.height = h;
  }
  const std::string seed = option("seed");
  config.seed = seed.empty() ? static_cast<std::uint64_t>(
                                   std::chrono::system_clock::now().time_since_epoch().count())
                             : std::strtoull(seed.c_str(), nullptr, 10);
  config.frameTime = 0;  // the wall clock, as a window does
  const std::string frameTime = option("frameTime");
  if (!frameTime.empty()) config.frameTime = std::strtof(frameTime.c_str(), nullptr);
  config.highscoreUrl = option("highscoreUrl");
  config.privacyUrl = option("privacyUrl");

  app::SessionOptions options;
  options.autoplay = option("autoplay") == "1";
  const std::string replayFile = option("replayFile");
  if (!replayFile.empty()) {
    auto read = engine::readReplayFile(replayFile);
    if (auto* error = std::get_if<std::string>(&read)) return *error;
    options.replay = std::get<engine::ReplayScript>(std::move(read));
    const engine::ReplayHeader& recorded = options.replay->header;
    if (seed.empty() && recorded.seed) config.seed = *recorded.seed;
    if (frameTime.empty()) config.frameTime = recorded.frameTime.value_or(1.0f / 60.0f);
    if (recorded.width) config.width = *recorded.width;
    if (recorded.height) config.height = *recorded.height;
    if (options.replay->endFrame) options.frames = static_cast<long long>(*options.replay->endFrame);
  }

  const std::string frames = option("frames");
  if (!frames.empty()) options.frames = std::strtoll(frames.c_str(), nullptr, 10);

  std::string error;
  engine::Backends backends;
  backends.render = engine::SceneRenderer::createForCanvas(kCanvas, log, error);
  if (!backends.render) return error;
  auto input = std::make_unique<engine::Html5Input>(kCanvas, [] { velmora_unlock_audio(); });
  gInput = input.get();
  backends.input = std::move(input);
  auto audio = engine::OpenAlAudio::open(
      [](platform::AudioClip clip) -> const engine::Sound* {
        const engine::AssetLibrary* library = engine::currentAssetLibrary();
        return library ? library->clip(clip) : nullptr;
      },
      log);
  // Music is decoded while it plays, never whole.
  if (audio)
    audio->setStreams([](platform::AudioClip clip) -> std::unique_ptr<engine::SoundStream> {
      const engine::AssetLibrary* library = engine::currentAssetLibrary();
      return library ? library->openStream(clip) : nullptr;
    });
  backends.audio = std::move(audio);
  backends.http = std::make_unique<engine::FetchHttpBackend>();
  backends.system = engine::makeBrowserSystem(kDataDir, log);

  try {
    gSession = std::make_unique<app::GameSession>(config, std::move(backends), std::move(options),
                                                  error);
  } catch (const platform::LoadError& e) {
    return e.file() + ": " + e.reason();
  }
  if (!gSession->ok()) {
    gSession.reset();
    return error;
  }
  // Every commit of the settings store goes on to IndexedDB.
  gSession->runtime().services().settings().setCommitListener([] { engine::persistStoredFiles(); });
  engine::persistStoredFiles();  // a store made fresh at start-up, and the device identifier
  return "";
}

}  // namespace

extern "C" {

// The game's start, once the stored data has been read from IndexedDB.
EMSCRIPTEN_KEEPALIVE void velmora_start() {
  const std::string error = startGame();
  if (!error.empty()) {
    std::fprintf(stderr, "velmora: %s\n", error.c_str());
    velmora_started(error.c_str());
    return;
  }
  velmora_started(nullptr);
  // 0 frames per second: requestAnimationFrame drives the frames; main() has long returned.
  emscripten_set_main_loop(frame, 0, 0);
}

// The run report as --report writes it (a JSON object), for the page and its tests.
EMSCRIPTEN_KEEPALIVE const char* velmora_report() {
  if (!gSession) return "null";
  std::ostringstream out;
  app::writeReport(gSession->runtime(), out);
  gReport = out.str();
  return gReport.c_str();
}

// The text of the game's field that has the keyboard focus, "" when none has it (for the page's
// tests: what typing on the page's keyboard made of the field).
EMSCRIPTEN_KEEPALIVE const char* velmora_field_text() {
  gReport.clear();
  if (const engine::ObjectData* field = focusedField()) {
    for (std::uint32_t child : field->children) {
      const engine::ObjectData* text = gSession->runtime().scene().get(child);
      if (text && text->name == "Text" && text->ui) {
        gReport = text->ui->text;
        break;
      }
    }
  }
  return gReport.c_str();
}

// Whether the game is paused because the page is hidden or lost the focus.
EMSCRIPTEN_KEEPALIVE int velmora_paused() { return gSession && gSession->runtime().paused(); }

// Frames the game has run.
EMSCRIPTEN_KEEPALIVE double velmora_frames() {
  return gSession ? static_cast<double>(gSession->framesRun()) : 0;
}

// Milliseconds the frame callable took on average since the last call (-1: no frame since);
// the sum starts again.
EMSCRIPTEN_KEEPALIVE double velmora_frame_ms() {
  const double average = gFramesTimed > 0 ? gFrameMsSum / gFramesTimed : -1;
  gFrameMsSum = gFramesTimed = 0;
  return average;
}

// Resumes the sound (the page's tap-to-play calls it inside its gesture).
EMSCRIPTEN_KEEPALIVE void velmora_unlock() { velmora_unlock_audio(); }

}  // extern "C"

int main() {
  engine::loadStoredFiles(kDataDir, "velmora_start");
  return 0;
}
