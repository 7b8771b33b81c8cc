#pragma once
// The runtime: owns the scene, the physics world, the task scheduler and the backends, and runs
// frames in a fixed order:
//   poll input, interface events → fixed physics steps of 0.02 s (contacts and triggers handed
//   out after each step) → starts → updates → resumable tasks → late updates → particles, audio
//   → render → deferred destroys.
// The platform functions the game calls reach the one live runtime through Runtime::current().

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "engine/assets/asset_library.hpp"
#include "engine/assets/object_desc.hpp"
#include "engine/physics/physics_world.hpp"
#include "engine/runtime/backends.hpp"
#include "engine/runtime/frame_stats.hpp"
#include "engine/runtime/interface_events.hpp"
#include "engine/runtime/tasks.hpp"
#include "engine/scene/particle_simulator.hpp"
#include "engine/scene/scene.hpp"
#include "engine/services/services.hpp"
#include "platform/report.hpp"

namespace velmora::engine {

// How a runtime runs.
struct RuntimeConfig {
  // Seconds per frame; 0 or less measures the wall clock (a window build).
  float frameTime = 1.0f / 60.0f;
  // Seed of the shared random generator and the particles.
  std::uint64_t seed = 0;
  // Where the stored settings live.
  std::filesystem::path dataDir;
  // Where the log lives (empty: beside the stored settings).
  std::filesystem::path logDir;
  // Debug lines of the log to the terminal too (warnings always go there).
  bool verbose = false;
  // The asset root.
  std::filesystem::path assetsDir;
  // Screen size until the input backend reports one.
  int width = 1280, height = 720;
  // Running without window, GPU and speakers.
  bool headless = true;
  // Base addresses of the highscore service and the privacy page ("" for none).
  std::string highscoreUrl, privacyUrl;
  // Whether the debugging keys (restart, retry, push) are on.
  bool debugKeys = false;
  // Every this many frames a log line sums up the frame times of those frames (0: never).
  int statsEvery = 0;
};

// Wall-clock durations of the frames run so far, whole and in parts.
struct FrameTimes {
  FrameTimeStats frame;       // the whole of runFrame
  FrameTimeStats simulation;  // everything but the render backend
  FrameTimeStats render;      // the render backend's call
};

// The longest frame the game is told about, in seconds.
inline constexpr float kMaxFrameTime = 0.333f;

// One game instance.
class Runtime {
 public:
  // Makes this the current runtime (there is at most one at a time).
  Runtime(RuntimeConfig config, Backends backends);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // The live runtime, or null.
  static Runtime* current();

  // The configuration it runs with.
  const RuntimeConfig& config() const { return config_; }
  // The scene.
  Scene& scene() { return scene_; }
  const Scene& scene() const { return scene_; }
  // The physics world.
  PhysicsWorld& physics() { return physics_; }
  // Waiting tasks.
  TaskScheduler& tasks() { return tasks_; }
  // The backends.
  Backends& backends() { return backends_; }
  // The asset library over config().assetsDir (current for the platform asset functions).
  AssetLibrary& assets() { return *assets_; }
  // The settings store, random generator, log and system side.
  Services& services() { return *services_; }

  // Builds the scene's objects, tags and sky. Raises LoadError for unknown behaviours or fields.
  void loadScene(const SceneDesc& desc);

  // Runs one frame; false once the application should quit (nothing is run then).
  bool runFrame();
  // Asks to quit at the end of this frame.
  void requestQuit() { services_->requestQuit(); }
  // Whether quitting was asked for (by the game or by closing the window).
  bool quitRequested() const { return services_->quitRequested(); }

  // Frames run so far (the current frame's number while one runs).
  std::uint64_t frameNumber() const { return frameNumber_; }
  // Game time at the start of this frame.
  float gameTime() const { return static_cast<float>(gameTime_); }
  // Game time this frame took.
  float frameTime() const { return frameTime_; }
  // Seconds the frames have taken, not scaled by the time scale: what the interface blinks by,
  // also while the game stands still (fixed steps in headless runs, so their pictures repeat).
  double interfaceTime() const { return interfaceTime_; }
  // Time scale.
  float timeScale() const { return timeScale_; }
  // Sets the time scale (from the next frame's time step on).
  void setTimeScale(float scale) { timeScale_ = scale < 0 ? 0 : scale; }
  // Whether the game is paused because the window lost focus.
  bool paused() const { return paused_; }

  // This frame's input (touch positions in interface pixels, the size in device pixels).
  const InputFrame& input() const { return input_; }
  // The screen width in interface pixels (device pixels divided by the display's scale).
  int screenWidth() const { return screenWidth_; }
  // The screen height in interface pixels.
  int screenHeight() const { return screenHeight_; }
  // Device pixels per interface pixel.
  float displayScale() const { return displayScale_; }
  // Whether this is the first frame after the window came back from the background.
  bool focusRegained() const { return focusRegained_; }
  // Queues a synthetic touch for the next frame's input (built-in players).
  void injectTouch(platform::Touch touch) { injectedTouches_.push_back(touch); }
  // Queues a synthetic key change for the next frame's input.
  void injectKey(platform::Key key, bool down) { injectedKeys_.emplace_back(key, down); }
  // Moves the synthetic input queued during the last frame into frame as if a device had made
  // it. The runtime does so after polling the input backend; an input decorator may do it first
  // (the recorder does, so that what built-in players did is recorded like a person's input).
  void takeInjectedInput(InputFrame& frame);
  // The interface event state (focused text field and the like).
  InterfaceEvents& interfaceEvents() { return interface_; }

  // The object whose behaviour (or task) is running now; 0 outside behaviours.
  std::uint32_t currentOwner() const { return currentOwner_; }

  // Values the game publishes for the run report.
  const std::map<std::string, platform::ReportValue, std::less<>>& reportValues() const {
    return report_;
  }
  // Sets a report value.
  void setReportValue(std::string_view key, platform::ReportValue value);

  // The particle simulator (seeded from the runtime seed).
  ParticleSimulator& particles() { return particles_; }

  // How long the frames took on the wall clock (paused frames are not counted).
  const FrameTimes& frameTimes() const { return times_; }

 private:
  enum class Pass { Start, Update, AfterUpdate };
  bool runPass(Pass pass);
  void deliverEvents();
  void stepPhysics();
  void pollInput();
  void countFrameTimes(double frame, double render);

  class LibraryAssets;

  RuntimeConfig config_;
  Backends backends_;
  std::unique_ptr<SystemBackend> fallbackSystem_;  // when no system backend was given
  std::unique_ptr<Services> services_;
  std::unique_ptr<AssetLibrary> assets_;
  std::unique_ptr<LibraryAssets> sceneAssets_;
  Scene scene_;
  PhysicsWorld physics_;
  TaskScheduler tasks_;
  InterfaceEvents interface_;
  ParticleSimulator particles_;
  InputFrame input_;
  std::vector<platform::Touch> injectedTouches_;
  std::vector<std::pair<platform::Key, bool>> injectedKeys_;
  std::vector<ContactEvent> events_;
  std::map<std::string, platform::ReportValue, std::less<>> report_;
  std::uint64_t frameNumber_ = 0;
  double gameTime_ = 0;
  double interfaceTime_ = 0;
  double accumulator_ = 0;
  float frameTime_ = 0;
  float timeScale_ = 1;
  bool paused_ = false;
  bool focusRegained_ = false;
  int screenWidth_ = 1280, screenHeight_ = 720;
  float displayScale_ = 1;
  std::uint32_t currentOwner_ = 0;
  std::chrono::steady_clock::time_point lastFrameStart_;
  FrameTimes times_;
  FrameTimes window_;  // since the last stats line
  std::uint64_t windowFirstFrame_ = 1;
};

}  // namespace velmora::engine
