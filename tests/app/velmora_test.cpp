// The velmora program run as a user runs it: flags, report, scene dump and load errors.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "support/case_names.hpp"

namespace velmora {
namespace {

namespace fs = std::filesystem;

// Runs the built velmora binary through the shell and judges it only by what a user could observe:
// exit status, the two output streams and the files it leaves. The fixture gives each test its own
// folder, run() sends both streams to files there and reads them back into a Result, and the tests
// search or parse that text. Runs within one test share a data folder, so a later run finds what
// an earlier one stored; nothing passes between tests. A status of -1 means that no normal exit
// was seen.
struct Result {
  int status = -1;
  std::string out, err;
};

// A file that cannot be opened gives an empty string and no error, so a missing log or dump shows
// up as a failed expectation in the caller.
std::string slurp(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class VelmoraTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running at the same time apart, the test name keeps the
    // tests of one program apart. The name of a parameterized test contains a slash, so its folder
    // lies one level deeper; create_directories makes both levels.
    dir_ = fs::temp_directory_path() /
           ("velmora-app-test-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Process ids are reused, so a folder left by an interrupted run could otherwise hand its
    // settings and log to this test.
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "data");
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs the binary with args; prefix goes before it on the command line (e.g. "env -u X ").
  Result run(const std::string& args, const std::string& prefix = "") {
    // The paths are quoted against spaces in the temporary folder's name, while args goes in as it
    // is so that the shell splits it into separate flags. An argument holding a path must
    // therefore bring its own quotes.
    std::string command = prefix + std::string(VELMORA_BINARY_DIR) + "/velmora --data-dir '" +
                          (dir_ / "data").string() + "' " + args + " >'" + (dir_ / "out").string() +
                          "' 2>'" + (dir_ / "err").string() + "'";
    int raw = std::system(command.c_str());
    Result r;
    // std::system returns a wait status and not the exit code, so the code has to be unpacked
    // before it can be compared with 0 or 2.
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = slurp(dir_ / "out");
    r.err = slurp(dir_ / "err");
    return r;
  }

  fs::path dir_;
};

// Reads one JSON value per line and skips blank lines. A line that is not valid JSON makes parse
// throw, which fails the calling test.
std::vector<nlohmann::json> lines(const std::string& text) {
  std::vector<nlohmann::json> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) out.push_back(nlohmann::json::parse(line));
  return out;
}

TEST_F(VelmoraTest, ReportsFrameTimesAndLogsThemEveryNFrames) {
  // With 45 frames and a line every 20, two windows fill up and 5 frames are left over. The report
  // goes to standard output, so anything else printed there would break the parse below.
  Result r = run("--headless --autoplay --frames 45 --stats-every 20 --report -");
  ASSERT_EQ(r.status, 0) << r.err;
  nlohmann::json report = nlohmann::json::parse(r.out);
  EXPECT_EQ(report["frames"], 45);
  for (const char* part : {"frame_ms", "simulation_ms", "render_ms"}) {
    SCOPED_TRACE(part);
    ASSERT_TRUE(report.contains(part)) << report.dump();
    const nlohmann::json& t = report[part];
    const double median = t.at("median"), p90 = t.at("p90"), p99 = t.at("p99"), max = t.at("max");
    // Only the order of the percentiles is checked, never a duration, so the test gives the same
    // verdict on a slow machine as on a fast one.
    EXPECT_GE(median, 0.0);
    EXPECT_LE(median, p90);
    EXPECT_LE(p90, p99);
    EXPECT_LE(p99, max);
  }
  // The parts lie within the whole frame.
  EXPECT_LE(report["simulation_ms"]["max"].get<double>(), report["frame_ms"]["max"].get<double>());
  // A report full of zeros would satisfy every ordering check above; this one rejects it.
  EXPECT_GT(report["frame_ms"]["max"].get<double>(), 0.0);
  // Frames 1-20 and 21-40 make a line each; the last 5 frames make none.
  std::string log = slurp(dir_ / "data" / "velmora.log");
  EXPECT_NE(log.find("frame stats 1-20 "), std::string::npos) << log;
  EXPECT_NE(log.find("frame stats 21-40 "), std::string::npos) << log;
  EXPECT_EQ(log.find("frame stats 41-"), std::string::npos) << log;
}

TEST_F(VelmoraTest, DumpsTheLoadedSceneInSceneOrderAndReportsFrames) {
  Result r =
      run("--headless --frames 0 --dump-scene '" + (dir_ / "dump").string() + "' --report -");
  ASSERT_EQ(r.status, 0) << r.err;
  nlohmann::json report = nlohmann::json::parse(r.out);
  EXPECT_EQ(report["frames"], 0);

  std::vector<nlohmann::json> objects = lines(slurp(dir_ / "dump"));
  ASSERT_FALSE(objects.empty());
  bool sawCanvas = false;
  for (const auto& o : objects) {
    // The keys are asserted before use because operator[] on a const JSON object requires the key
    // to exist.
    for (const char* key : {"path", "name", "tag", "active", "position", "scale"})
      ASSERT_TRUE(o.contains(key)) << o.dump();
    EXPECT_EQ(o["position"].size(), 3u);
    std::string path = o["path"];
    // The path ends with the name; a parent's line comes before its children's.
    EXPECT_TRUE(path.ends_with(o["name"].get<std::string>()));
    // The flag is set when the Canvas line itself is met, so any "Canvas/..." line read earlier
    // finds it still false and fails.
    if (path == "Canvas") sawCanvas = true;
    if (path.starts_with("Canvas/")) {
      EXPECT_TRUE(sawCanvas) << path;
    }
  }
  // Without this, a scene that has no Canvas would pass the order check without testing anything.
  EXPECT_TRUE(sawCanvas);
}

// A scene file whose content cannot be loaded, and what the one error line must say.
struct MalformedScene {
  // Becomes the last part of the test's name, so it must be unique in the list and hold only
  // letters, digits and underscores.
  const char* name;
  const char* text;
  const char* reason;
};

class MalformedSceneTest : public VelmoraTest,
                           public ::testing::WithParamInterface<MalformedScene> {};

TEST_P(MalformedSceneTest, IsOneLineAndExitStatusTwo) {
  fs::create_directories(dir_ / "assets" / "scenes");
  // The stream is a temporary and closes at the end of this statement, so the whole text is on
  // disk before the binary starts.
  std::ofstream(dir_ / "assets" / "scenes" / "main.scene.json") << GetParam().text;
  Result r = run("--headless --frames 5 --assets '" + (dir_ / "assets").string() + "'");
  EXPECT_EQ(r.status, 2);
  ASSERT_TRUE(r.err.starts_with("velmora: ")) << r.err;
  EXPECT_NE(r.err.find("main.scene.json"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(GetParam().reason), std::string::npos) << r.err;
  // Exactly one newline means that the message is terminated and that nothing follows it.
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

// A double ends near 1.8e308 in either direction, so 1e999 and -1e400 both overflow while the text
// is being parsed, before the shape of the scene matters.
INSTANTIATE_TEST_SUITE_P(
    Scenes, MalformedSceneTest,
    ::testing::Values(
        MalformedScene{"Truncated", "{ \"objects\": [ {\"name\": ", "invalid JSON"},
        MalformedScene{"NumberBeyondDoubleRange",
                       R"({"objects": [{"name": "X", "position": [0, 1e999, 0]}]})",
                       "number overflow parsing '1e999'"},
        MalformedScene{"NumberBelowDoubleRange", R"({"objects": [{"name": "X", "scale": -1e400}]})",
                       "number overflow"}),
    [](const ::testing::TestParamInfo<MalformedScene>& info) { return info.param.name; });

// Here the JSON is well formed and only the behaviour's type is unknown, so the error has to come
// from building the scene and must name that type.
TEST_F(VelmoraTest, AnUnknownBehaviourInTheSceneIsALoadError) {
  fs::create_directories(dir_ / "assets" / "scenes");
  std::ofstream(dir_ / "assets" / "scenes" / "main.scene.json")
      << R"({"objects": [{"name": "X", "behaviours": [{"type": "NoSuchBehaviour"}]}]})";
  Result r = run("--headless --frames 1 --assets '" + (dir_ / "assets").string() + "'");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("NoSuchBehaviour"), std::string::npos) << r.err;
}

TEST_F(VelmoraTest, AWindowWithNoDisplayToOpenItOnIsRefusedInOneLine) {
  // No window system at all: no display and no video driver asked for by name.
  Result r = run("--frames 1", "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER ");
  EXPECT_EQ(r.status, 2);
  // Ours is one line, the last; a window-system library may have said something before it.
  std::string last = r.err.substr(0, r.err.size() - 1);
  // When no other line comes first, rfind returns npos, and adding 1 wraps it to 0, so the whole
  // text is kept.
  last = last.substr(last.rfind('\n') + 1);
  EXPECT_EQ(last, "velmora: no window system (no display to open a window on); use --headless")
      << r.err;
}

struct UsageCase {
  const char* name;
  const char* args;
  const char* said;  // what the one line says
  // Lets GoogleTest print the case's name in a failure instead of the raw bytes of the struct.
  friend void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }
};

class VelmoraUsage : public VelmoraTest, public ::testing::WithParamInterface<UsageCase> {};

// Every usage error is one readable line naming the flag and exit status 2, before anything runs.
TEST_P(VelmoraUsage, IsOneReadableLineAndExitStatusTwo) {
  // The valid flags come first and the case's own follow, so "--frames -3" is the second --frames
  // on the line and must still be refused.
  Result r = run(std::string("--headless --frames 1 ") + GetParam().args);
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_NE(r.err.find(GetParam().said), std::string::npos) << r.err;
  EXPECT_LT(r.err.size(), 160u) << r.err;
  // A run that gets as far as opening its settings leaves this file behind, so its absence shows
  // that the flags were refused earlier.
  EXPECT_FALSE(fs::exists(dir_ / "data" / "settings.db")) << "the game started";
}

INSTANTIATE_TEST_SUITE_P(
    Flags, VelmoraUsage,
    ::testing::Values(
        UsageCase{"negativeFrames", "--frames -3", "--frames"},
        UsageCase{"wordFrames", "--frames many", "--frames"},
        UsageCase{"zeroFrameTime", "--frame-time 0", "--frame-time"},
        UsageCase{"hugeFrameTime", "--frame-time 1e999", "--frame-time"},
        UsageCase{"negativeSeed", "--seed -1", "--seed"},
        UsageCase{"tooWide", "--width 99999", "--width"},
        UsageCase{"unknownFlag", "--no-such-flag", "--no-such-flag"},
        UsageCase{"reportInAMissingFolder", "--report /no/such/folder/report.json", "--report"},
        UsageCase{"screenshotIntoAFolder", "--screenshot /tmp", "--screenshot"},
        UsageCase{"autoplayAndReplay", "--autoplay --replay x.jsonl", "--autoplay"}),
    tests::CaseNames());

TEST_F(VelmoraTest, TellsItsVersionAndEveryFlag) {
  Result version = run("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "velmora 0.1.0\n");
  Result help = run("--help");
  EXPECT_EQ(help.status, 0);
  // Only the flags in this list are looked for; a new flag has to be added here to be covered.
  for (const char* flag : {"--headless", "--frames", "--frame-time", "--seed", "--data-dir",
                           "--assets", "--report", "--dump-scene", "--screenshot", "--highscore-url",
                           "--privacy-url", "--width", "--height", "--autoplay", "--fullscreen",
                           "--verbose", "--record", "--replay", "--version", "--debug-keys"})
    EXPECT_NE(help.out.find(flag), std::string::npos) << flag;
}

// The terminal gets warnings; the game's debug lines go to the log file only (or with --verbose).
TEST_F(VelmoraTest, DebugLinesGoToTheLogFileNotTheTerminal) {
  Result quiet = run("--headless --frames 30");
  ASSERT_EQ(quiet.status, 0) << quiet.err;
  EXPECT_EQ(quiet.err.find("Alkaa"), std::string::npos) << quiet.err;
  // The log is read before the verbose run starts, so the debug line found in it can only come
  // from the quiet run.
  std::ifstream log(dir_ / "data" / "velmora.log");
  std::stringstream text;
  text << log.rdbuf();
  EXPECT_NE(text.str().find(" debug  Alkaa 0"), std::string::npos) << text.str();
  Result verbose = run("--headless --frames 30 --verbose");
  EXPECT_NE(verbose.err.find("Alkaa"), std::string::npos) << verbose.err;
}

}  // namespace
}  // namespace velmora
