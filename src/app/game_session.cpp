/*
 * Runs one game from start to end. The constructor stacks the input layers, builds the runtime and
 * loads the scene "main"; frame() then advances until the limit or the runtime ends it, and
 * finish() writes the requested outputs. A recording that cannot be opened leaves the session
 * without a runtime, while a failed scene load throws. Call finish() only on a session that has
 * its runtime, after the last frame.
 */
#include "app/game_session.hpp"

#include <cstdio>
#include <fstream>
#include <iostream>

#include "app/run_output.hpp"
#include "engine/replay/injected_input.hpp"
#include "engine/replay/replay_input.hpp"
#include "engine/runtime/engine_log.hpp"
#include "engine/scene/behaviour_registry.hpp"
#include "game/register.hpp"
#include "platform/errors.hpp"
#include "platform/scene.hpp"

namespace velmora::app {

namespace {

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
  // Closing flushes the buffer, so an error that shows only then, such as a full disk, still
  // reaches the returned state.
  out.close();
  return static_cast<bool>(out);
}

}  // namespace

GameSession::GameSession(engine::RuntimeConfig config, engine::Backends backends,
                         SessionOptions options, std::string& error)
    : options_(std::move(options)) {
  const bool replayAutoplay = options_.replay && options_.replay->header.autoplay;
  // The replay goes directly around the live input, below the layers added for recording, so a
  // replayed run can itself be recorded.
  if (options_.replay)
    backends.input =
        std::make_unique<engine::ReplayInput>(*options_.replay, std::move(backends.input));
  if (!options_.recordFile.empty()) {
    // What the autoplay injects joins below the recorder, so it is recorded like a person's input.
    engine::ReplayHeader header{config.seed,
                                config.frameTime,
                                config.width,
                                config.height,
                                engine::ServicesConfig{}.version,
                                options_.autoplay || replayAutoplay};
    auto recording = engine::RecordingInput::toFile(
        options_.recordFile, std::make_unique<engine::InjectedInput>(std::move(backends.input)),
        header, error);
    // The session stays without a runtime here, and frame() then returns false at once.
    if (!recording) return;
    // This pointer does not own the recorder. Ownership moves into the backends and on to the
    // runtime, so it is valid only while the runtime lives.
    recorder_ = recording.get();
    backends.input = std::move(recording);
  }

  // The path is copied now because config is moved from on the next line.
  const std::string assets = config.assetsDir.string();
  runtime_ = std::make_unique<engine::Runtime>(std::move(config), std::move(backends));
  engine::logLine("assets: " + assets);
  try {
    // Registration must come before makeBehaviour looks up "Autoplay" by name.
    game::registerBehaviours();
    runtime_->loadScene(runtime_->assets().loadScene("main"));
    if (options_.autoplay) {
      std::unique_ptr<platform::Behaviour> player = engine::makeBehaviour("Autoplay");
      if (!player) throw platform::LoadError("--autoplay", "no behaviour named Autoplay");
      platform::scene::create("Autoplay").attach(std::move(player));
    } else if (replayAutoplay) {
      // The recorded run had the autoplay's object; its input now comes from the file.
      platform::scene::create("Autoplay");
    }
  } catch (...) {
    // The half-started runtime is destroyed here, while the session's other members still exist,
    // before the exception goes on to the caller.
    runtime_.reset();
    throw;
  }
}

GameSession::~GameSession() = default;

bool GameSession::frame() {
  if (over_ || !runtime_) return false;
  // The limit is tested before the frame runs, so a limit of 3 gives exactly three frames and 0
  // gives none. Once either condition ends the run, over_ keeps later calls from starting it
  // again.
  if ((options_.frames && framesRun_ >= *options_.frames) || !runtime_->runFrame()) {
    over_ = true;
    return false;
  }
  ++framesRun_;
  return true;
}

// Each output is attempted even when an earlier one failed. Every failure prints its own line, and
// a single one is enough to make the status 1.
int GameSession::finish() {
  int status = 0;
  if (recorder_ && !recorder_->finish()) {
    std::fprintf(stderr, "velmora: %s: the recording could not be written completely\n",
                 options_.recordFile.c_str());
    status = 1;
  }
  if (!options_.screenshotFile.empty()) {
    engine::RenderBackend* render = runtime_->backends().render.get();
    // A runtime without a render backend cannot take a screenshot, so a request for one is
    // reported as a failure.
    if (!render || !render->writeScreenshot(options_.screenshotFile)) {
      std::fprintf(stderr, "velmora: %s: screenshot not written\n",
                   options_.screenshotFile.c_str());
      status = 1;
    }
  }
  if (!options_.reportFile.empty() &&
      !writeTo(options_.reportFile, [&](std::ostream& out) { writeReport(*runtime_, out); })) {
    std::fprintf(stderr, "velmora: %s: cannot write the report\n", options_.reportFile.c_str());
    status = 1;
  }
  if (!options_.dumpFile.empty() && !writeTo(options_.dumpFile, [&](std::ostream& out) {
        writeSceneDump(runtime_->scene(), out);
      })) {
    std::fprintf(stderr, "velmora: %s: cannot write the scene dump\n", options_.dumpFile.c_str());
    status = 1;
  }
  return status;
}

}  // namespace velmora::app
