#pragma once
// The `velmora` command line: what each flag means, and the checks that turn a bad value into one
// readable line and exit status 2 before anything starts.

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

namespace velmora::app {

// Every choice the command line makes; unset optionals take their defaults later.
struct CommandLine {
  bool headless = false;                   // no window, GPU or speakers
  std::optional<long long> frames;         // frames to run, then quit
  std::optional<float> frameTime;          // seconds per frame
  std::optional<std::uint64_t> seed;       // seed of the shared random generator
  std::string dataDir;                     // stored settings ("" the default folder)
  std::string assetsDir;                   // the asset folder ("" found beside the binary)
  std::string reportFile, dumpFile, screenshotFile;  // outputs at exit ("" none)
  std::string highscoreUrl, privacyUrl;    // service addresses ("" none)
  int width = 1280, height = 720;          // window size
  bool widthGiven = false, heightGiven = false;  // given explicitly (wins over a replay's)
  bool autoplay = false;                   // the built-in player plays
  bool fullscreen = false;                 // fill the whole screen
  bool debugKeys = false;                  // the debugging keys 1, 2 and 3
  bool verbose = false;                    // debug lines of the log on the terminal too
  int statsEvery = 0;                      // frames per frame-time log line (0 none)
  std::string recordFile, replayFile;      // input recording and replay ("" none)
};

// The game's version text.
inline constexpr const char* kVersion = "0.1.0";

// Exit status of every usage error (and of a file that cannot be loaded).
inline constexpr int kUsageError = 2;

// Parses argv into line. Returns an exit status when the program should stop now: 0 after
// --help or --version (written to out), kUsageError after a usage error (one line to err).
// Service addresses default to VELMORA_HIGHSCORE_URL and VELMORA_PRIVACY_URL.
std::optional<int> parseCommandLine(int argc, const char* const* argv, CommandLine& line,
                                    std::ostream& out, std::ostream& err);

// Whether a file can be written at path ("-" is standard output): the file is writable, or it
// does not exist and its folder is. Leaves nothing behind. Sets why when it cannot.
bool canWrite(const std::string& path, std::string& why);

}  // namespace velmora::app
