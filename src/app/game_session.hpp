#pragma once
// One run of the game from its backends to its outputs, cut into frames so that any loop can
// drive it: the desktop's own loop calls frame() until it says stop, the browser calls it once
// per animation frame. Replay and recording wrap the input; the autoplay joins as an object.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/replay/recording_input.hpp"
#include "engine/replay/replay_script.hpp"
#include "engine/runtime/backends.hpp"
#include "engine/runtime/runtime.hpp"

namespace velmora::app {

// How a session runs and what it writes at the end ("" writes nothing; "-" is stdout).
struct SessionOptions {
  std::optional<long long> frames;  // frames to run, then stop (none: until the game quits)
  bool autoplay = false;            // a built-in player starts runs and jumps
  std::optional<engine::ReplayScript> replay;  // recorded input played instead of live input
  std::string recordFile;                      // the input of the run is recorded here
  std::string screenshotFile, reportFile, dumpFile;
};

class GameSession {
 public:
  // Wraps the input for replay and recording, makes the runtime, loads the scene and adds the
  // autoplay. Raises platform::LoadError for a broken scene; error is set (and nothing else is
  // done) when the recording file cannot be made: check ok().
  GameSession(engine::RuntimeConfig config, engine::Backends backends, SessionOptions options,
              std::string& error);
  ~GameSession();
  GameSession(const GameSession&) = delete;
  GameSession& operator=(const GameSession&) = delete;

  // Whether the session could be made.
  bool ok() const { return runtime_ != nullptr; }
  // Runs one frame; false once the session is over (the game quit or the frames are done).
  bool frame();
  // Finishes the recording and writes the screenshot, report and scene dump; the exit status
  // (0, or 1 when something could not be written, with a line on stderr).
  int finish();

  // The runtime.
  engine::Runtime& runtime() { return *runtime_; }
  // Frames run by this session.
  long long framesRun() const { return framesRun_; }

 private:
  SessionOptions options_;
  engine::RecordingInput* recorder_ = nullptr;
  std::unique_ptr<engine::Runtime> runtime_;
  long long framesRun_ = 0;
  bool over_ = false;
};

}  // namespace velmora::app
