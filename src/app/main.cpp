// velmora: the game. Windowed by default; --headless runs without window, GPU and speakers for
// tests, CI and measurements, with a fixed frame time so that a seeded run is reproducible.

#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>
#include <variant>

#include "app/command_line.hpp"
#include "app/run_output.hpp"
#include "app/window_backends.hpp"
#include "engine/headless/null_renderer.hpp"
#include "engine/headless/recording_audio.hpp"
#include "engine/headless/scripted_input.hpp"
#include "engine/net/curl_http_backend.hpp"
#include "engine/replay/injected_input.hpp"
#include "engine/replay/recording_input.hpp"
#include "engine/replay/replay_input.hpp"
#include "engine/runtime/engine_log.hpp"
#include "engine/runtime/runtime.hpp"
#include "engine/scene/behaviour_registry.hpp"
#include "engine/services/system.hpp"
#include "game/register.hpp"
#include "platform/errors.hpp"
#include "platform/scene.hpp"

namespace fs = std::filesystem;

namespace {

constexpr int kLoadFailure = velmora::app::kUsageError;

fs::path defaultDataDir() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return fs::path(xdg) / "velmora";
  if (const char* home = std::getenv("HOME"); home && *home)
    return fs::path(home) / ".local" / "share" / "velmora";
  return fs::current_path() / "velmora-data";
}

// The log lives with the state of the game, not with the player's progress.
fs::path defaultStateDir() {
  if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg && *xdg) return fs::path(xdg) / "velmora";
  if (const char* home = std::getenv("HOME"); home && *home)
    return fs::path(home) / ".local" / "state" / "velmora";
  return fs::current_path() / "velmora-state";
}

fs::path executableDir(const char* argv0) {
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) self = fs::absolute(argv0, ec);
  return self.parent_path();
}

bool looksLikeAssets(const fs::path& dir) {
  std::error_code ec;
  return fs::is_regular_file(dir / "scenes" / "main.scene.json", ec);
}

// assets/ beside the binary, else an installed copy (<prefix>/share/velmora/assets for
// <prefix>/bin/velmora), else the source tree's, else the first assets/ up from the binary.
fs::path defaultAssetsDir(const char* argv0) {
  fs::path here = executableDir(argv0);
  if (looksLikeAssets(here / "assets")) return here / "assets";
  if (const fs::path installed = here.parent_path() / "share" / "velmora" / "assets";
      looksLikeAssets(installed))
    return installed;
#ifdef VELMORA_SOURCE_DIR
  if (looksLikeAssets(fs::path(VELMORA_SOURCE_DIR) / "assets"))
    return fs::path(VELMORA_SOURCE_DIR) / "assets";
#endif
  for (fs::path dir = here; !dir.empty() && dir != dir.root_path(); dir = dir.parent_path())
    if (looksLikeAssets(dir / "assets")) return dir / "assets";
  return here / "assets";
}

// Writes through a callback to a file, or to stdout for "-"; false when the file cannot be made.
template <class Write>
bool writeTo(const std::string& target, Write write) {
  if (target == "-") {
    write(std::cout);
    std::cout.flush();
    return static_cast<bool>(std::cout);
  }
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  write(out);
  out.close();
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace velmora;

  app::CommandLine line;
  if (std::optional<int> exit = app::parseCommandLine(argc, argv, line, std::cout, std::cerr))
    return *exit;
  const bool headless = line.headless, autoplay = line.autoplay, fullscreen = line.fullscreen;
  std::optional<long long> frames = line.frames;
  std::optional<float> frameTime = line.frameTime;
  std::optional<std::uint64_t> seed = line.seed;
  int width = line.width, height = line.height;
  const std::string &dataDir = line.dataDir, &assetsDir = line.assetsDir;
  const std::string &reportFile = line.reportFile, &dumpFile = line.dumpFile,
                    &screenshotFile = line.screenshotFile;
  const std::string &recordFile = line.recordFile, &replayFile = line.replayFile;

  // A replay brings the set-up of the run it recorded; flags given explicitly win.
  std::optional<engine::ReplayScript> replay;
  if (!replayFile.empty()) {
    auto read = engine::readReplayFile(replayFile);
    if (auto* error = std::get_if<std::string>(&read)) {
      std::fprintf(stderr, "velmora: %s\n", error->c_str());
      return kLoadFailure;
    }
    replay = std::get<engine::ReplayScript>(std::move(read));
    const engine::ReplayHeader& recorded = replay->header;
    if (!seed) seed = recorded.seed;
    if (!frameTime) frameTime = recorded.frameTime;
    if (!line.widthGiven && recorded.width) width = *recorded.width;
    if (!line.heightGiven && recorded.height) height = *recorded.height;
    if (!frames && replay->endFrame) frames = static_cast<long long>(*replay->endFrame);
    if (!recorded.version.empty() && recorded.version != engine::ServicesConfig{}.version)
      std::fprintf(stderr, "velmora: %s: recorded by version %s, this is %s; the run may differ\n",
                   replayFile.c_str(), recorded.version.c_str(),
                   engine::ServicesConfig{}.version.c_str());
  }
  // Recorded and replayed runs step game time by a fixed frame time, so they can be repeated.
  if (!frameTime && (replay || !recordFile.empty())) frameTime = 1.0f / 60.0f;

  engine::RuntimeConfig config;
  config.headless = headless;
  config.frameTime = frameTime ? *frameTime : (headless ? 1.0f / 60.0f : 0.0f);
  config.seed = seed
                    ? *seed
                    : (headless ? 1
                                : static_cast<std::uint64_t>(
                                      std::chrono::steady_clock::now().time_since_epoch().count()));
  config.dataDir = dataDir.empty() ? defaultDataDir() : fs::path(dataDir);
  // A data folder given on the command line holds the log too, so a test or a replay keeps
  // everything of its run in one place.
  config.logDir = dataDir.empty() ? defaultStateDir() : fs::path(dataDir);
  config.verbose = line.verbose;
  config.assetsDir = assetsDir.empty() ? defaultAssetsDir(argv[0]) : fs::path(assetsDir);
  config.width = width;
  config.height = height;
  config.highscoreUrl = line.highscoreUrl;
  config.privacyUrl = line.privacyUrl;
  config.debugKeys = line.debugKeys;
  config.statsEvery = line.statsEvery;

  std::error_code ec;
  fs::create_directories(config.dataDir, ec);
  if (ec) {
    std::fprintf(stderr, "velmora: %s: cannot create the data folder: %s\n",
                 config.dataDir.string().c_str(), ec.message().c_str());
    return kLoadFailure;
  }

  engine::Backends backends;
  if (headless) {
    backends.input = std::make_unique<engine::ScriptedInput>();
    backends.audio = std::make_unique<engine::RecordingAudio>();
    backends.render = std::make_unique<engine::NullRenderer>();
    if (!screenshotFile.empty()) {
      // A screenshot of a headless run goes through the real renderer, offscreen.
      std::string error;
      backends.render = app::makeOffscreenRenderer(config, error);
      if (!backends.render) {
        std::fprintf(stderr, "velmora: %s\n", error.c_str());
        return kLoadFailure;
      }
    }
  } else {
    std::string error;
    std::optional<engine::Backends> window = app::makeWindowBackends(config, fullscreen, error);
    if (!window) {
      std::fprintf(stderr, "velmora: %s\n", error.c_str());
      return kLoadFailure;
    }
    backends = std::move(*window);
  }
  // The highscore service is reached the same way in both builds; with no address set the game
  // sends nothing.
  if (!backends.http) backends.http = std::make_unique<engine::CurlHttpBackend>();
  if (replay)
    backends.input = std::make_unique<engine::ReplayInput>(*replay, std::move(backends.input));
  engine::RecordingInput* recorder = nullptr;
  if (!recordFile.empty()) {
    // What the autoplay injects joins below the recorder, so it is recorded like a person's input.
    engine::ReplayHeader header{config.seed,
                                config.frameTime,
                                config.width,
                                config.height,
                                engine::ServicesConfig{}.version,
                                autoplay || (replay && replay->header.autoplay)};
    std::string error;
    auto recording = engine::RecordingInput::toFile(
        recordFile, std::make_unique<engine::InjectedInput>(std::move(backends.input)), header,
        error);
    if (!recording) {
      std::fprintf(stderr, "velmora: %s\n", error.c_str());
      return kLoadFailure;
    }
    recorder = recording.get();
    backends.input = std::move(recording);
  }

  int status = 0;
  try {
    engine::Runtime runtime(config, std::move(backends));
    engine::logLine("assets: " + config.assetsDir.string());
    game::registerBehaviours();
    runtime.loadScene(runtime.assets().loadScene("main"));
    if (autoplay) {
      std::unique_ptr<platform::Behaviour> player = engine::makeBehaviour("Autoplay");
      if (!player) throw platform::LoadError("--autoplay", "no behaviour named Autoplay");
      platform::scene::create("Autoplay").attach(std::move(player));
    } else if (replay && replay->header.autoplay) {
      // The recorded run had the autoplay's object; its input now comes from the file.
      platform::scene::create("Autoplay");
    }

    for (long long i = 0; !frames || i < *frames; ++i)
      if (!runtime.runFrame()) break;
    if (recorder && !recorder->finish()) {
      std::fprintf(stderr, "velmora: %s: the recording could not be written completely\n",
                   recordFile.c_str());
      status = 1;
    }

    if (!screenshotFile.empty()) {
      engine::RenderBackend* render = runtime.backends().render.get();
      if (!render || !render->writeScreenshot(screenshotFile)) {
        std::fprintf(stderr, "velmora: %s: screenshot not written\n", screenshotFile.c_str());
        status = 1;
      }
    }
    if (!reportFile.empty() &&
        !writeTo(reportFile, [&](std::ostream& out) { app::writeReport(runtime, out); })) {
      std::fprintf(stderr, "velmora: %s: cannot write the report\n", reportFile.c_str());
      status = 1;
    }
    if (!dumpFile.empty() &&
        !writeTo(dumpFile, [&](std::ostream& out) { app::writeSceneDump(runtime.scene(), out); })) {
      std::fprintf(stderr, "velmora: %s: cannot write the scene dump\n", dumpFile.c_str());
      status = 1;
    }
  } catch (const platform::LoadError& e) {
    std::fprintf(stderr, "velmora: %s: %s\n", e.file().c_str(), e.reason().c_str());
    return kLoadFailure;
  }
  return status;
}
