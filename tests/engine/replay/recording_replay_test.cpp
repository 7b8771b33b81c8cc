// Recording passes input through unchanged and writes it; replaying the recording gives the same
// input frame by frame; hand-written scripts are filled in; synthetic input is recorded.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "engine/headless/scripted_input.hpp"
#include "engine/replay/injected_input.hpp"
#include "engine/replay/recording_input.hpp"
#include "engine/replay/replay_input.hpp"
#include "engine/runtime/runtime.hpp"
#include "platform/behaviour.hpp"
#include "platform/clock.hpp"
#include "platform/input.hpp"
#include "platform/scene.hpp"
#include "support/headless_runtime.hpp"

namespace velmora::engine {
namespace {

using platform::Key;
using platform::TouchPhase;

// Polls as the runtime does: per-frame fields start empty, held keys, focus and size carry over.
void pollFrame(InputBackend& backend, InputFrame& frame) {
  frame.touches.clear();
  frame.pressed.reset();
  frame.released.reset();
  frame.typedText.clear();
  frame.backspaces = 0;
  backend.poll(frame);
}

std::vector<InputFrame> pollFrames(InputBackend& backend, int count) {
  std::vector<InputFrame> frames;
  // One frame is reused for all polls, so that keys held in one frame are still held in the next;
  // the copies keep each state as it was after its poll.
  InputFrame frame;
  for (int i = 0; i < count; ++i) {
    pollFrame(backend, frame);
    frames.push_back(frame);
  }
  return frames;
}

void expectSameFrame(const InputFrame& a, const InputFrame& b, int index) {
  // Frames are counted from 1 in recordings and scripts, so index 0 is reported as frame 1.
  SCOPED_TRACE("frame " + std::to_string(index + 1));
  // Guards the indexing below. A fatal failure leaves just this function, so the caller still
  // compares the frames that follow.
  ASSERT_EQ(a.touches.size(), b.touches.size());
  for (std::size_t i = 0; i < a.touches.size(); ++i) {
    EXPECT_EQ(a.touches[i].fingerId, b.touches[i].fingerId);
    EXPECT_EQ(a.touches[i].phase, b.touches[i].phase);
    EXPECT_EQ(a.touches[i].position.x, b.touches[i].position.x);
    EXPECT_EQ(a.touches[i].position.y, b.touches[i].position.y);
  }
  EXPECT_EQ(a.pressed, b.pressed);
  EXPECT_EQ(a.released, b.released);
  EXPECT_EQ(a.held, b.held);
  EXPECT_EQ(a.typedText, b.typedText);
  EXPECT_EQ(a.backspaces, b.backspaces);
  EXPECT_EQ(a.quit, b.quit);
  EXPECT_EQ(a.focused, b.focused);
  EXPECT_EQ(a.width, b.width);
  EXPECT_EQ(a.height, b.height);
}

ReplayScript readOrFail(const std::string& text) {
  auto result = readReplayScript(text);
  if (auto* error = std::get_if<ReplayError>(&result)) {
    // A fatal assertion cannot be used in a function that returns a value, so the failure is noted
    // and an empty script handed back.
    ADD_FAILURE() << error->text() << "\n" << text;
    return {};
  }
  return std::get<ReplayScript>(std::move(result));
}

// A session with a bit of everything a device reports.
std::unique_ptr<ScriptedInput> busyDevice() {
  // Builds a new device on each call, because polling uses one up; two devices made here must
  // report the same session for the comparisons to mean anything.
  auto device = std::make_unique<ScriptedInput>();
  // The fractions here and below (.5, .25, .125) are exact in binary and short in decimal, so they
  // can pass through text and still compare equal.
  device->tap(2, {640.5f, 360.25f});
  // A hold that moves, with a second finger joining and leaving while it is down.
  device->touch(5, 1, TouchPhase::Began, {100, 100});
  device->touch(6, 1, TouchPhase::Stationary, {100, 100});
  device->touch(7, 1, TouchPhase::Moved, {120.125f, 90});
  device->touch(7, 2, TouchPhase::Began, {900, 50});
  device->touch(8, 2, TouchPhase::Cancelled, {900, 50});
  device->touch(8, 1, TouchPhase::Ended, {130, 80});
  device->press(3, Key::Space);
  device->release(9, Key::Space);
  device->press(10, Key::Left);  // down and up in one frame
  device->release(10, Key::Left);
  // The last letter takes two bytes in UTF-8, so text beyond ASCII has to survive the recording as
  // well.
  device->type(11, "Ann\xc3\xa9");
  device->backspace(12, 2);
  device->focus(13, false);
  device->focus(15, true);
  device->resize(16, 1024, 768);
  // Two more frames are polled after this one, so the frames that follow a quit are compared too.
  device->quit(18);
  return device;
}

TEST(RecordingInput, PassesFramesThroughAndTheirReplayIsTheSame) {
  constexpr int kFrames = 20;
  // The reference run, without a recorder. The temporary device lives until the call returns.
  std::vector<InputFrame> live = pollFrames(*busyDevice(), kFrames);

  std::string file;
  ReplayHeader header;
  header.seed = 5;
  header.frameTime = 1.0f / 60.0f;
  header.width = 1280;
  header.height = 720;
  // The recorder hands its text to this callback, whose result says whether the write worked. The
  // string is captured by reference and so has to outlive the recorder.
  auto recorder = std::make_unique<RecordingInput>(busyDevice(), header, [&](std::string_view s) {
    file += s;
    return true;
  });
  std::vector<InputFrame> passed = pollFrames(*recorder, kFrames);
  // Comes before the text is parsed, since the recording closes with a line that names the last
  // polled frame, here 20.
  EXPECT_TRUE(recorder->finish());
  for (int i = 0; i < kFrames; ++i) expectSameFrame(live[i], passed[i], i);

  ReplayScript script = readOrFail(file);
  EXPECT_EQ(script.header.seed, 5u);
  EXPECT_EQ(script.endFrame, static_cast<std::uint64_t>(kFrames));
  // The script is moved away here, so its header and end frame are checked first.
  ReplayInput replay(std::move(script));
  std::vector<InputFrame> replayed = pollFrames(replay, kFrames);
  for (int i = 0; i < kFrames; ++i) expectSameFrame(live[i], replayed[i], i);
  EXPECT_TRUE(replay.done());
}

TEST(RecordingInput, WritesOnlyFramesWithInput) {
  std::string file;
  auto device = std::make_unique<ScriptedInput>();
  device->press(4, Key::Space);
  device->release(6, Key::Space);
  RecordingInput recorder(std::move(device), ReplayHeader{}, [&](std::string_view s) {
    file += s;
    return true;
  });
  InputFrame frame;
  for (int i = 0; i < 8; ++i) pollFrame(recorder, frame);
  EXPECT_TRUE(recorder.finish());
  // Eight polls leave five lines. Frame 1 is there for the window size, frames 4 and 6 for the
  // key; frames 2, 3, 5 and 7 brought nothing new and have no line, though the key is held in
  // frame 5. The end line keeps the length of the run, which the last key line alone would cut to
  // 6.
  EXPECT_EQ(file,
            "{\"replay\": 1}\n"
            "{\"frame\": 1, \"width\": 1280, \"height\": 720}\n"
            "{\"frame\": 4, \"key\": \"space\", \"down\": true}\n"
            "{\"frame\": 6, \"key\": \"space\", \"down\": false}\n"
            "{\"frame\": 8, \"end\": true}\n");
}

TEST(RecordingInput, ReportsAFailedWrite) {
  auto device = std::make_unique<ScriptedInput>();
  device->tap(1, {1, 1});
  // With a callback that refuses every write, the failure has to come out of finish(), as poll()
  // returns nothing that the test could check.
  RecordingInput recorder(std::move(device), ReplayHeader{},
                          [](std::string_view) { return false; });
  InputFrame frame;
  pollFrame(recorder, frame);
  EXPECT_FALSE(recorder.finish());
}

TEST(RecordingInput, RefusesAFileItCannotMake) {
  std::string error;
  // Failure is a null recorder together with a message that names the path. The folder must not
  // exist on the machine that runs the test.
  auto recorder = RecordingInput::toFile("/nonexistent-folder/run.jsonl", nullptr, {}, error);
  EXPECT_EQ(recorder, nullptr);
  EXPECT_NE(error.find("/nonexistent-folder/run.jsonl: cannot write the recording"),
            std::string::npos)
      << error;
}

TEST(ReplayInput, HoldsTouchesUntilTheyEnd) {
  // The script holds changes only. Frames 3 and 5 have no line, so the replay must fill in the
  // fingers that are still down.
  ReplayScript script = readOrFail(
      "{\"replay\": 1}\n"
      "{\"frame\": 2, \"touch\": 0, \"phase\": \"began\", \"x\": 10, \"y\": 20}\n"
      "{\"frame\": 4, \"touch\": 0, \"phase\": \"moved\", \"x\": 15, \"y\": 25}\n"
      "{\"frame\": 4, \"touch\": 1, \"phase\": \"began\", \"x\": 99, \"y\": 1}\n"
      "{\"frame\": 6, \"touch\": 1, \"phase\": \"moved\", \"x\": 98, \"y\": 2}\n"
      "{\"frame\": 7, \"touch\": 0, \"phase\": \"ended\", \"x\": 15, \"y\": 25}\n"
      "{\"frame\": 7, \"touch\": 1, \"phase\": \"ended\", \"x\": 98, \"y\": 2}\n");
  ReplayInput replay(std::move(script));
  std::vector<InputFrame> frames = pollFrames(replay, 8);
  struct Seen {
    int finger;
    TouchPhase phase;
    float x;
  };
  // In frame 6 only finger 1 has a line: it moves to 98 while finger 0 rests at its last x, 15.
  // Both end in frame 7, where they are still reported, and are gone in frame 8.
  const std::vector<std::vector<Seen>> expected = {
      {},
      {{0, TouchPhase::Began, 10}},
      {{0, TouchPhase::Stationary, 10}},
      {{0, TouchPhase::Moved, 15}, {1, TouchPhase::Began, 99}},
      {{0, TouchPhase::Stationary, 15}, {1, TouchPhase::Stationary, 99}},
      {{0, TouchPhase::Stationary, 15}, {1, TouchPhase::Moved, 98}},
      {{0, TouchPhase::Ended, 15}, {1, TouchPhase::Ended, 98}},
      {},
  };
  for (std::size_t f = 0; f < expected.size(); ++f) {
    SCOPED_TRACE("frame " + std::to_string(f + 1));
    ASSERT_EQ(frames[f].touches.size(), expected[f].size());
    for (std::size_t i = 0; i < expected[f].size(); ++i) {
      EXPECT_EQ(frames[f].touches[i].fingerId, expected[f][i].finger);
      EXPECT_EQ(frames[f].touches[i].phase, expected[f][i].phase);
      EXPECT_EQ(frames[f].touches[i].position.x, expected[f][i].x);
    }
  }
}

TEST(ReplayInput, IgnoresLiveInputButNotTheWindowClosing) {
  // The tap and the space key of the live device must not come through; its quit in frame 3 must,
  // although the script has nothing for that frame.
  auto device = std::make_unique<ScriptedInput>();
  device->tap(1, {5, 5});
  device->press(2, Key::Space);
  device->quit(3);
  ReplayInput replay(
      readOrFail("{\"replay\": 1}\n{\"frame\": 2, \"key\": \"up\", \"down\": true}\n"),
      std::move(device));
  std::vector<InputFrame> frames = pollFrames(replay, 3);
  EXPECT_TRUE(frames[0].touches.empty());
  EXPECT_FALSE(frames[1].pressed.test(static_cast<std::size_t>(Key::Space)));
  EXPECT_TRUE(frames[1].pressed.test(static_cast<std::size_t>(Key::Up)));
  // The script never lets go of the key, so it stays held beyond the script's last line.
  EXPECT_TRUE(frames[2].held.test(static_cast<std::size_t>(Key::Up)));
  EXPECT_FALSE(frames[1].quit);
  EXPECT_TRUE(frames[2].quit);
}

// Taps the screen from its update the way the autoplay does, through the platform's inject calls.
struct Tapper : platform::BehaviourOf<Tapper> {
  void update() override {
    // What is injected at frame number 2 is expected in seen[2], the third frame, where the
    // device's own tap also falls.
    if (platform::frameNumber() == 2)
      platform::input::injectTouch({100, TouchPhase::Began, {640, 72}});
    if (platform::frameNumber() == 3) {
      platform::input::injectTouch({100, TouchPhase::Ended, {640, 72}});
      // The key is never released, so it is still held in the last frames that are recorded and
      // compared.
      platform::input::injectKey(Key::Space, true);
    }
  }
};

TEST(InjectedInput, SyntheticInputIsRecordedOnceLikeADevicesInput) {
  // The process id keeps test processes that run at the same time out of each other's folder.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("velmora-replay-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::string file;
  std::vector<InputFrame> seen;
  {
    // This scope ends the runtime, and with it the recorder it was given, before the recording is
    // read and the folder removed. The text and the seen frames are declared outside so that they
    // outlive it.
    auto device = std::make_unique<ScriptedInput>();
    device->tap(3, {1, 2}, 0);
    Backends backends;
    backends.input =
        std::make_unique<RecordingInput>(std::make_unique<InjectedInput>(std::move(device)),
                                         ReplayHeader{}, [&](std::string_view s) {
                                           file += s;
                                           return true;
                                         });
    RuntimeConfig config;
    config.dataDir = dir;
    config.assetsDir = tests::sourceAssetsDir();
    Runtime runtime(config, std::move(backends));
    // Attached before the first runFrame(), so that its update is there for frames 2 and 3.
    platform::scene::create("Tapper").attach(std::make_unique<Tapper>());
    for (int i = 0; i < 5; ++i) {
      runtime.runFrame();
      seen.push_back(runtime.input());
    }
  }
  std::filesystem::remove_all(dir);
  // The game saw the synthetic touch once, after the device's touch of the same frame.
  ASSERT_EQ(seen[2].touches.size(), 2u);
  EXPECT_EQ(seen[2].touches[0].fingerId, 0);
  EXPECT_EQ(seen[2].touches[1].fingerId, 100);
  EXPECT_EQ(seen[2].touches[1].phase, TouchPhase::Began);
  EXPECT_TRUE(seen[3].held.test(static_cast<std::size_t>(Key::Space)));

  // Nothing injects during the replay, so the synthetic input can only come from the recording; if
  // it were missing or written twice, the frames would differ.
  ReplayInput replay(readOrFail(file));
  std::vector<InputFrame> replayed = pollFrames(replay, 5);
  for (int i = 0; i < 5; ++i) expectSameFrame(seen[i], replayed[i], i);
}

}  // namespace
}  // namespace velmora::engine
