/*
 * Fills a CommandLine from the environment and argv, then decides whether the program may go on.
 * Environment values go in first, CLI11 writes the given options over them, and each validator
 * turns a bad value into one sentence. After a successful parse, canWrite probes the output paths.
 * An empty result means carry on, and a number is the exit status.
 */
#include "app/command_line.hpp"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace velmora::app {

namespace fs = std::filesystem;

namespace {

// getenv gives null for an unset variable, from which a std::string must not be built. Unset and
// set but empty therefore look the same to the caller.
std::string envOr(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

// CLI11's own range checks print the type's limits (a 309-digit number for a double); these say
// what is wanted in words.
CLI::Validator positiveNumber() {
  // CLI11 takes an empty string from a validator as acceptance and other text as the error
  // message.
  return CLI::Validator(
      [](std::string& text) -> std::string {
        char* end = nullptr;
        errno = 0;
        const double v = std::strtod(text.c_str(), &end);
        // The first two tests refuse text without a number and text with a tail, such as "0.5s".
        // Writing !(v > 0) also refuses NaN, which fails every comparison, and the upper bound
        // refuses infinity.
        if (end == text.c_str() || *end || errno == ERANGE || !(v > 0) || v > 1e6)
          return "must be a positive number of seconds, got \"" + text + "\"";
        return {};
      },
      "SECONDS");
}

CLI::Validator countOfFrames() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        char* end = nullptr;
        errno = 0;
        const long long v = std::strtoll(text.c_str(), &end, 10);
        // Zero passes and means that no frame runs. A fraction such as "10.5" is refused because
        // parsing stops at the dot and leaves a tail.
        if (end == text.c_str() || *end || errno == ERANGE || v < 0)
          return "must be a whole number of frames, 0 or more, got \"" + text + "\"";
        return {};
      },
      "N");
}

CLI::Validator pixels() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        char* end = nullptr;
        errno = 0;
        const long v = std::strtol(text.c_str(), &end, 10);
        // The range is tested on the long, before the value is stored as an int, so a huge number
        // cannot wrap into the valid range.
        if (end == text.c_str() || *end || errno == ERANGE || v < 1 || v > 16384)
          return "must be a size in pixels from 1 to 16384, got \"" + text + "\"";
        return {};
      },
      "PIXELS");
}

CLI::Validator seedNumber() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        // The digits are checked first because strtoull accepts a minus sign and wraps: "-1" would
        // become 18446744073709551615, the largest seed.
        if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
          return "must be a whole number, 0 or more, got \"" + text + "\"";
        errno = 0;
        // Only errno matters here; CLI11 converts the value itself. 18446744073709551615 still
        // passes, and one more sets ERANGE.
        std::strtoull(text.c_str(), nullptr, 10);
        if (errno == ERANGE) return "is larger than a 64-bit seed, got \"" + text + "\"";
        return {};
      },
      "N");
}

// The first line of a CLI11 message, without the program's own decoration.
std::string oneLine(const std::string& message) {
  // Without a line break find gives npos, and substr then takes the whole message.
  std::string line = message.substr(0, message.find('\n'));
  while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
  return line;
}

}  // namespace

std::optional<int> parseCommandLine(int argc, const char* const* argv, CommandLine& line,
                                    std::ostream& out, std::ostream& err) {
  CLI::App cli{"Velmora: a one-touch voxel arcade runner. Hold to charge a jump, release to jump.",
               "velmora"};
  // These are set before parsing because CLI11 writes a bound field only when its option is given.
  // A flag therefore wins over its variable, and the variable stays in force otherwise.
  line.highscoreUrl = envOr("VELMORA_HIGHSCORE_URL");
  line.privacyUrl = envOr("VELMORA_PRIVACY_URL");
  cli.set_version_flag("--version", std::string("velmora ") + kVersion);
  cli.add_flag("--headless", line.headless, "Run without window, GPU and speakers");
  cli.add_option("--frames", line.frames, "Frames to run, then quit (default: until the game quits)")
      ->check(countOfFrames());
  cli.add_option("--frame-time", line.frameTime,
                 "Seconds per frame (default 1/60 headless, the wall clock in a window)")
      ->check(positiveNumber());
  cli.add_option("--seed", line.seed, "Seed of the shared random generator")->check(seedNumber());
  cli.add_option("--data-dir", line.dataDir,
                 "Folder of the stored settings (and of the log, when given)")->type_name("DIR");
  cli.add_option("--assets", line.assetsDir, "The asset folder")->type_name("DIR");
  cli.add_option("--report", line.reportFile, "Write a JSON summary at exit to FILE or - (stdout)")->type_name("FILE");
  cli.add_option("--dump-scene", line.dumpFile, "Write every scene object at exit to FILE or -")->type_name("FILE");
  cli.add_option("--screenshot", line.screenshotFile, "Write the last frame as a PNG")->type_name("FILE.png");
  cli.add_option("--highscore-url", line.highscoreUrl,
                 "Base address of the highscore service (default: $VELMORA_HIGHSCORE_URL)")->type_name("URL");
  cli.add_option("--privacy-url", line.privacyUrl,
                 "Base address of the privacy page (default: $VELMORA_PRIVACY_URL)")->type_name("URL");
  CLI::Option* width =
      cli.add_option("--width", line.width, "Screen width in pixels (default 1280)")->check(pixels());
  CLI::Option* height =
      cli.add_option("--height", line.height, "Screen height in pixels (default 720)")->check(pixels());
  // The option is kept so that --replay can exclude it below. Giving both is a usage error, as
  // each would supply the input.
  CLI::Option* autoplayFlag =
      cli.add_flag("--autoplay", line.autoplay, "A built-in player starts runs and jumps");
  cli.add_flag("--fullscreen", line.fullscreen, "Fill the whole screen");
  cli.add_flag("--debug-keys", line.debugKeys,
               "Debugging keys: 1 restarts, 2 retries, 3 pushes the character");
  cli.add_flag("--verbose", line.verbose, "Show the debug log on the terminal too");
  cli.add_option("--stats-every", line.statsEvery,
                 "Every N frames, log the frame times of those frames (median, p90, p99, max)")
      ->check(CLI::NonNegativeNumber)
      ->type_name("N");
  cli.add_option("--record", line.recordFile, "Record the input of the run to FILE (JSON lines)")->type_name("FILE");
  cli.add_option("--replay", line.replayFile,
                 "Play the input recorded in FILE instead of live input, with its seed, frame time "
                 "and screen size unless given")
      ->excludes(autoplayFlag)->type_name("FILE");
  // Help and version requests also arrive as exceptions. Their types derive from ParseError, so
  // they must be caught before it or they would end as usage errors.
  try {
    cli.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    out << cli.help();
    return 0;
  } catch (const CLI::CallForVersion&) {
    out << "velmora " << kVersion << "\n";
    return 0;
  } catch (const CLI::ParseError& e) {
    err << "velmora: " << oneLine(e.what()) << " (see velmora --help)\n";
    return kUsageError;
  }
  // The fields alone cannot tell "--width 1280" from the default of 1280, so the number of times
  // the option occurred is asked for.
  line.widthGiven = width->count() > 0;
  line.heightGiven = height->count() > 0;
  // Outputs are checked now: a run of minutes must not end in "cannot write the report" (the
  // recording is opened before the run by its writer, which refuses in the same way).
  for (const auto& [flag, path] : {std::pair<const char*, const std::string&>{"--report", line.reportFile},
                                   {"--dump-scene", line.dumpFile},
                                   {"--screenshot", line.screenshotFile}}) {
    std::string why;
    // An empty path means the output was not requested. The first path that fails ends the check,
    // which keeps the error to one line.
    if (!path.empty() && !canWrite(path, why)) {
      err << "velmora: " << flag << " " << path << ": " << why << "\n";
      return kUsageError;
    }
  }
  return std::nullopt;
}

// Only metadata and permissions are looked at; the file is never opened, so nothing is created or
// truncated. The answer holds for this moment, and the later write can still fail.
bool canWrite(const std::string& path, std::string& why) {
  if (path == "-") return true;
  std::error_code ec;
  const fs::path file(path);
  // Folders are sorted out first, since a folder also exists and may be writable, and would pass
  // the test below. With the error code overloads, a path that cannot be examined counts as a no
  // and does not throw.
  if (fs::is_directory(file, ec)) {
    why = "is a folder";
    return false;
  }
  if (fs::exists(file, ec)) {
    if (::access(path.c_str(), W_OK) != 0) {
      why = std::string("cannot be written: ") + std::strerror(errno);
      return false;
    }
    return true;
  }
  // A bare name such as "report.json" has no parent path and belongs to the current folder.
  const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
  if (!fs::is_directory(folder, ec)) {
    why = "its folder " + folder.string() + " does not exist";
    return false;
  }
  if (::access(folder.c_str(), W_OK) != 0) {
    why = "its folder " + folder.string() + " cannot be written: " + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace velmora::app
