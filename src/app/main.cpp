// velmora: the game. Windowed by default; --headless runs without window, GPU and speakers for
// tests, CI and measurements, with a fixed frame time so that a seeded run is reproducible.

#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>
#include <variant>

#include "app/command_line.hpp"
#include "app/game_session.hpp"
#include "app/window_backends.hpp"
#include "engine/headless/null_renderer.hpp"
#include "engine/headless/recording_audio.hpp"
#include "engine/headless/scripted_input.hpp"
#include "engine/net/curl_http_backend.hpp"
#include "engine/replay/replay_input.hpp"
#include "engine/runtime/engine_log.hpp"
#include "engine/runtime/runtime.hpp"
#include "engine/services/system.hpp"
#include "platform/errors.hpp"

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

}  // namespace

int main(int argc, char** argv) {
  using namespace velmora;
#if defined(__GLIBC__)
  // Blocks of 256 KiB and more (the GL driver's textures and buffers, decoded pictures, sounds)
  // get pages of their own, given back to the system when freed. Left to itself, glibc raises
  // this bound to the largest block freed so far, and the blocks below it then come from the
  // heap, where the holes they leave when freed stay in the game's memory (about 4 MB a session).
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif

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

  app::SessionOptions options;
  options.frames = frames;
  options.autoplay = autoplay;
  options.replay = std::move(replay);
  options.recordFile = recordFile;
  options.screenshotFile = screenshotFile;
  options.reportFile = reportFile;
  options.dumpFile = dumpFile;
  int status = 0;
  try {
    std::string error;
    app::GameSession session(config, std::move(backends), std::move(options), error);
    if (!session.ok()) {
      std::fprintf(stderr, "velmora: %s\n", error.c_str());
      return kLoadFailure;
    }
    while (session.frame()) {
    }
    status = session.finish();
  } catch (const platform::LoadError& e) {
    std::fprintf(stderr, "velmora: %s: %s\n", e.file().c_str(), e.reason().c_str());
    return kLoadFailure;
  }
  return status;
}
