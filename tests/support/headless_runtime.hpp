#pragma once
// A whole engine runtime for tests: the real scene core, physics, asset library (over the
// source tree's assets/) and settings store (in a fresh temporary data folder, removed at the
// end), with the headless doubles for input, audio and drawing.
//
//   velmora::tests::HeadlessRuntime rt;          // empty scene
//   rt.input().tap(3, {640, 360});               // script input by frame number (from 1)
//   rt.loadMainScene();                          // the game's behaviours + scenes/main
//   rt.run(120);                                 // run frames
//   rt.audio().events(), rt.scene(), platform::scene::find(...) ...

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/headless/null_renderer.hpp"
#include "engine/headless/recording_audio.hpp"
#include "engine/headless/scripted_input.hpp"
#include "engine/runtime/runtime.hpp"

namespace velmora::tests {

// The source tree's assets folder.
std::filesystem::path sourceAssetsDir();

// A runtime with headless doubles, a temporary data folder and the real assets.
class HeadlessRuntime {
 public:
  // How to build it; the defaults suit most tests.
  struct Options {
    float frameTime = 1.0f / 60.0f;
    std::uint64_t seed = 1;
    int width = 1280, height = 720;
    // Empty: a fresh temporary folder, removed by the destructor. Given: used and kept.
    std::filesystem::path dataDir;
    // Empty: the source tree's assets/.
    std::filesystem::path assetsDir;
    std::string highscoreUrl, privacyUrl;
    // The debugging keys 1, 2 and 3 (off, as in a player's game).
    bool debugKeys = false;
    // An HTTP double (for example the scripted one); none by default.
    std::unique_ptr<engine::HttpBackend> http;
  };

  HeadlessRuntime();
  explicit HeadlessRuntime(Options options);
  ~HeadlessRuntime();
  HeadlessRuntime(const HeadlessRuntime&) = delete;
  HeadlessRuntime& operator=(const HeadlessRuntime&) = delete;

  // The runtime (current while this fixture lives).
  engine::Runtime& runtime() { return *runtime_; }
  // Its scene.
  engine::Scene& scene() { return runtime_->scene(); }
  // The scripted input (frames counted from 1).
  engine::ScriptedInput& input() { return *input_; }
  // The recording audio.
  engine::RecordingAudio& audio() { return *audio_; }
  // The null renderer.
  engine::NullRenderer& renderer() { return *renderer_; }
  // The HTTP backend given in the options (null when none).
  engine::HttpBackend* http() { return http_; }
  // The data folder in use.
  const std::filesystem::path& dataDir() const { return dataDir_; }

  // Registers the game's behaviours and loads scenes/main.scene.json.
  void loadMainScene();
  // Runs n frames; false when the game quit before all had run.
  bool run(int frames);

 private:
  std::filesystem::path dataDir_;
  bool ownsDataDir_ = false;
  engine::ScriptedInput* input_ = nullptr;
  engine::RecordingAudio* audio_ = nullptr;
  engine::NullRenderer* renderer_ = nullptr;
  engine::HttpBackend* http_ = nullptr;
  std::unique_ptr<engine::Runtime> runtime_;
};

}  // namespace velmora::tests
