/*
 * Assembles an engine runtime from test doubles and steps it frame by frame. The constructor
 * settles the folders, fills the configuration and hands the doubles over to the runtime, keeping
 * plain pointers so tests can script input and inspect output. Those pointers are good only while
 * the runtime lives, which is until the destructor.
 */
#include "support/headless_runtime.hpp"

#include <unistd.h>
#include <atomic>
#include <system_error>

#include "game/register.hpp"

namespace velmora::tests {
namespace {

std::filesystem::path freshTempDir() {
  static std::atomic<int> counter{0};
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() /
      ("velmora-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
  // Clears what an earlier process with the same id may have left, so no old settings are read.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

}  // namespace

std::filesystem::path sourceAssetsDir() {
  return std::filesystem::path(VELMORA_SOURCE_DIR) / "assets";
}

HeadlessRuntime::HeadlessRuntime() : HeadlessRuntime(Options{}) {}

HeadlessRuntime::HeadlessRuntime(Options options) {
  if (options.dataDir.empty()) {
    dataDir_ = freshTempDir();
    // Only a folder made here is deleted at the end; one given by the test stays, so a second
    // runtime can reopen its data.
    ownsDataDir_ = true;
  } else {
    dataDir_ = options.dataDir;
    std::filesystem::create_directories(dataDir_);
  }
  engine::RuntimeConfig config;
  config.frameTime = options.frameTime;
  config.seed = options.seed;
  config.width = options.width;
  config.height = options.height;
  config.dataDir = dataDir_;
  config.assetsDir = options.assetsDir.empty() ? sourceAssetsDir() : options.assetsDir;
  config.headless = true;
  config.highscoreUrl = options.highscoreUrl;
  config.debugKeys = options.debugKeys;
  config.privacyUrl = options.privacyUrl;

  engine::Backends backends;
  auto input = std::make_unique<engine::ScriptedInput>();
  auto audio = std::make_unique<engine::RecordingAudio>();
  auto renderer = std::make_unique<engine::NullRenderer>();
  // The addresses are taken before the moves below, which leave the local pointers null.
  input_ = input.get();
  audio_ = audio.get();
  renderer_ = renderer.get();
  http_ = options.http.get();
  backends.input = std::move(input);
  backends.audio = std::move(audio);
  backends.render = std::move(renderer);
  backends.http = std::move(options.http);
  runtime_ = std::make_unique<engine::Runtime>(std::move(config), std::move(backends));
}

HeadlessRuntime::~HeadlessRuntime() {
  // The runtime goes first because its settings store works on a file in the folder removed next.
  runtime_.reset();
  if (ownsDataDir_) {
    std::error_code ignored;
    std::filesystem::remove_all(dataDir_, ignored);
  }
}

void HeadlessRuntime::loadMainScene() {
  // Registration comes before loading so that the scene's behaviours are known when it is built.
  game::registerBehaviours();
  runtime_->loadScene(runtime_->assets().loadScene("main"));
}

bool HeadlessRuntime::run(int frames) {
  // Stops at the first frame that reports the end of the game, so fewer than the requested frames
  // may have run. Zero frames give true.
  for (int i = 0; i < frames; ++i)
    if (!runtime_->runFrame()) return false;
  return true;
}

}  // namespace velmora::tests
