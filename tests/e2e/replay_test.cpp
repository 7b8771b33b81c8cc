// Recording and replaying runs with the velmora program: a recorded autoplay run replays to the
// same game, a hand-written script plays like a finger, and bad replay files are refused with
// one line and exit status 2.

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/text.hpp"
#include "support/case_names.hpp"
#include "velmora_process.hpp"

namespace velmora {
namespace {

namespace fs = std::filesystem;

// Yields an empty string when the file can't be opened; run() relies on this for output the
// program never wrote. Binary mode keeps the bytes as written, so the digests of dumps stand for
// the files themselves.
std::string slurp(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// What one run of the program left behind.
struct ProgramRun {
  // Stays -1 unless the program exits by itself, so death by a signal is never mistaken for an
  // exit status.
  int status = -1;
  std::string err;
  nlohmann::json report;
  std::string dump;
  fs::path dataDir;
};

// Gives each test its own folder for recordings, scripts and the output of its runs. A test calls
// run() once per launch of the program, then compares the ProgramRun values it got back.
class ReplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep tests running side by side apart. A parameterized
    // test's name holds a slash, which makes this a nested path, hence create_directories.
    dir_ = fs::temp_directory_path() /
           ("velmora-replay-test-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A process id can come round again, so whatever an earlier process left under the same name
    // goes first.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs the program in a fresh data folder named `name`, with the report and dump written.
  ProgramRun run(const std::string& name, const std::string& args,
                 const std::string& environment = "") {
    // The name picks the data folder and the three output files, so two runs in one test need
    // different names; with the same one, the second would start from the first one's stored
    // settings.
    ProgramRun r;
    r.dataDir = dir_ / name;
    fs::create_directories(r.dataDir);
    const fs::path report = dir_ / (name + ".report"), dump = dir_ / (name + ".dump"),
                   err = dir_ / (name + ".err");
    // The environment goes in front as shell assignments (A=b C=d) and so holds for this one
    // command only. Standard output is dropped, while standard error goes to a file, because the
    // refusal tests compare it word for word.
    std::string command = environment + " '" + std::string(VELMORA_BINARY_DIR) +
                          "/velmora' --data-dir '" + r.dataDir.string() + "' --report '" +
                          report.string() + "' --dump-scene '" + dump.string() + "' " + args +
                          " >/dev/null 2>'" + err.string() + "'";
    int raw = std::system(command.c_str());
    // std::system returns a wait status rather than an exit code: exit status 2 has to be unpacked
    // before it compares equal to 2.
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.err = slurp(err);
    std::string reportText = slurp(report);
    // A run that wrote no report leaves this null, and broken JSON gives a discarded value instead
    // of an exception. Neither is an object, which is what expectSameGame checks before comparing.
    if (!reportText.empty()) r.report = nlohmann::json::parse(reportText, nullptr, false);
    // Frame times are measured by the wall clock and differ between two runs of the same game, so
    // they must go before reports are compared.
    e2e::takeTiming(r.report);
    r.dump = slurp(dump);
    return r;
  }

  fs::path file(const std::string& name) const { return dir_ / name; }

  fs::path dir_;
};

// Every stored setting except the installation identifier and dates, as "key type value".
std::vector<std::string> storedProgress(const fs::path& dataDir) {
  std::vector<std::string> rows;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2((dataDir / "settings.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) !=
      SQLITE_OK) {
    ADD_FAILURE() << "cannot open the store in " << dataDir;
    // SQLite usually hands back a handle even when opening fails, and it still has to be closed.
    sqlite3_close(db);
    return rows;
  }
  sqlite3_stmt* statement = nullptr;
  // The order by key makes two stores comparable row by row, whatever order their settings were
  // written in.
  sqlite3_prepare_v2(db, "SELECT key, type, value FROM settings ORDER BY key", -1, &statement,
                     nullptr);
  // If the query can't be prepared, the statement stays null and the result is empty;
  // expectSameGame reports an empty list as a failure.
  while (statement && sqlite3_step(statement) == SQLITE_ROW) {
    std::string key = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    std::string lower = key;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // The identifier must match exactly, but "date" counts anywhere in the key and in any case. A
    // new setting with those letters in its name drops out of the comparison too.
    if (key == "uniqueid" || lower.find("date") != std::string::npos) continue;
    rows.push_back(key + " " + std::to_string(sqlite3_column_int(statement, 1)) + " " +
                   reinterpret_cast<const char*>(sqlite3_column_text(statement, 2)));
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return rows;
}

// Parses one JSON value per line and skips blank lines. A malformed line throws, which fails the
// calling test.
std::vector<nlohmann::json> jsonLines(const std::string& text) {
  std::vector<nlohmann::json> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(nlohmann::json::parse(line));
  return lines;
}

// The character's position in a scene dump (the object tagged Player).
std::vector<float> playerPosition(const std::string& dump) {
  for (const nlohmann::json& object : jsonLines(dump))
    if (object["tag"] == "Player") return object["position"].get<std::vector<float>>();
  ADD_FAILURE() << "no character in the dump";
  // Three zeros let callers index x and y after the failure has been recorded.
  return {0, 0, 0};
}

// Expects two runs to have played the same game.
void expectSameGame(const ProgramRun& recorded, const ProgramRun& replayed) {
  // A failed ASSERT leaves only this helper; the calling test carries on with its next line.
  ASSERT_EQ(recorded.status, 0) << recorded.err;
  ASSERT_EQ(replayed.status, 0) << replayed.err;
  ASSERT_TRUE(recorded.report.is_object());
  EXPECT_EQ(recorded.report, replayed.report);
  std::vector<std::string> progress = storedProgress(recorded.dataDir);
  EXPECT_FALSE(progress.empty());
  EXPECT_EQ(progress, storedProgress(replayed.dataDir));
  ASSERT_FALSE(recorded.dump.empty());
  // Comparing digests keeps a failure message to two short strings instead of two whole dumps.
  EXPECT_EQ(platform::text::md5Hex(recorded.dump), platform::text::md5Hex(replayed.dump));
}

TEST_F(ReplayTest, SixtySecondsOfAutoplayReplayToTheSameGame) {
  const fs::path recording = file("autoplay.jsonl");
  ProgramRun recorded = run("recorded", "--headless --autoplay --seed 7 --frames 3600 --record '" +
                                            recording.string() + "'");
  // The autoplay's taps and key presses were recorded like a person's input.
  std::vector<nlohmann::json> lines = jsonLines(slurp(recording));
  // The header, the end line and at least one event between them.
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines.front()["seed"], 7);
  EXPECT_EQ(lines.front()["autoplay"], true);
  EXPECT_EQ(lines.back(), nlohmann::json::parse(R"({"frame": 3600, "end": true})"));
  bool tapped = false, pressed = false;
  for (const nlohmann::json& line : lines) {
    tapped = tapped || (line.contains("touch") && line["phase"] == "began");
    pressed = pressed || (line.contains("key") && line["key"] == "space");
  }
  EXPECT_TRUE(tapped);
  EXPECT_TRUE(pressed);
  EXPECT_GE(recorded.report.value("runs", 0), 1) << recorded.report.dump();

  // Seed, frame time, screen size and length come from the file.
  ProgramRun replayed = run("replayed", "--headless --replay '" + recording.string() + "'");
  expectSameGame(recorded, replayed);
  EXPECT_EQ(replayed.report["frames"], 3600);
}

TEST_F(ReplayTest, AFlagGivenExplicitlyWinsOverTheRecordedSetUp) {
  const fs::path recording = file("run.jsonl");
  ProgramRun recorded = run("recorded", "--headless --autoplay --seed 3 --frames 600 --record '" +
                                            recording.string() + "'");
  ASSERT_EQ(recorded.status, 0) << recorded.err;
  // --frames stands before --replay here, so the explicit value has to win even though the
  // recording is named later on the command line.
  ProgramRun shorter =
      run("shorter", "--headless --frames 300 --replay '" + recording.string() + "'");
  ASSERT_EQ(shorter.status, 0) << shorter.err;
  EXPECT_EQ(shorter.report["frames"], 300);
  ProgramRun reseeded =
      run("reseeded", "--headless --seed 4 --replay '" + recording.string() + "'");
  ASSERT_EQ(reseeded.status, 0) << reseeded.err;
  // Both runs last 600 frames with the same recorded input, so a differing dump comes from the
  // seed and not from the length.
  EXPECT_NE(platform::text::md5Hex(recorded.dump), platform::text::md5Hex(reseeded.dump));
}

TEST_F(ReplayTest, ARecordingMadeInTheWindowReplaysHeadless) {
  // Drawing is slow under the sanitizers and software GL: a small window, and frames enough for
  // the autoplay's tap on restart, the walk-in and its first jump (pressed in frame 156 or so).
  const fs::path recording = file("window.jsonl");
  ProgramRun recorded = run("window",
                            "--autoplay --seed 5 --frames 220 --width 320 --height 180 --record '" +
                                recording.string() + "'",
                            "SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null");
  // This has to come before expectSameGame, which would fail on status 2. Any other failure to
  // start is not skipped and shows up there.
  if (recorded.status == 2 && recorded.err.find("window build not available") != std::string::npos)
    GTEST_SKIP() << "this build has no window yet";
  std::string lines = slurp(recording);
  // These searches run on the raw text, so they also depend on the recorder's spacing and order of
  // fields.
  EXPECT_NE(lines.find("\"phase\": \"began\""), std::string::npos) << lines;
  EXPECT_NE(lines.find("\"key\": \"space\", \"down\": false"), std::string::npos) << lines;
  ProgramRun replayed = run("headless", "--headless --replay '" + recording.string() + "'");
  expectSameGame(recorded, replayed);
  EXPECT_EQ(replayed.report["frames"], 220);
}

TEST_F(ReplayTest, AHandWrittenScriptStartsARunJumpsAndScores) {
  const std::string script = "--headless --replay '" + std::string(VELMORA_SOURCE_DIR) +
                             "/tests/e2e/scripts/first_jump_and_score.jsonl'";
  // The script releases its first hold in frame 260, and its second in 366.
  ProgramRun beforeJump = run("before", script + " --frames 259");
  ProgramRun inFlight = run("flight", script + " --frames 280");
  ProgramRun beforeScore = run("landed", script + " --frames 360");
  ProgramRun end = run("end", script);
  for (const ProgramRun* r : {&beforeJump, &inFlight, &beforeScore, &end})
    ASSERT_EQ(r->status, 0) << r->err;

  EXPECT_EQ(beforeJump.report["state"], "Play") << "the tap on restart started a run";
  EXPECT_EQ(beforeJump.report["runs"], 1);
  float groundHeight = playerPosition(beforeJump.dump)[1];
  EXPECT_GT(playerPosition(inFlight.dump)[1], groundHeight + 0.5f) << "the character jumped";

  EXPECT_EQ(beforeScore.report["score"], 0);
  EXPECT_EQ(end.report["frames"], 480) << "the script's end line ends the run";
  EXPECT_EQ(end.report["deaths"], 0);
  EXPECT_EQ(end.report["score"], 1) << "the score grew once the character passed an obstacle";
  // Checks the score against the scene: some obstacle marked done must have a smaller x than the
  // character, who runs towards larger x.
  bool passed = false;
  const float playerX = playerPosition(end.dump)[0];
  for (const nlohmann::json& object : jsonLines(end.dump))
    if (object["tag"] == "ObstacleDone" && object["position"][0].get<float>() < playerX)
      passed = true;
  EXPECT_TRUE(passed) << "an obstacle behind the character counts as done";
}

struct BadReplay {
  const char* what;
  std::string text;
  std::string message;  // the whole line after "velmora: FILE: "
  friend void PrintTo(const BadReplay& c, std::ostream* os) { *os << c.what; }
};

// Takes only the parameter interface, because TestWithParam would bring in a second
// ::testing::Test base beside the one from ReplayTest.
class BadReplayTest : public ReplayTest, public ::testing::WithParamInterface<BadReplay> {};

TEST_P(BadReplayTest, IsRefusedWithOneLineAndStatusTwo) {
  const BadReplay& bad = GetParam();
  const fs::path script = file("bad.jsonl");
  // The temporary stream closes at the end of this statement, so the script is on disk before the
  // program starts.
  std::ofstream(script, std::ios::binary) << bad.text;
  ProgramRun r = run("bad", "--headless --replay '" + script.string() + "'");
  EXPECT_EQ(r.status, 2);
  // Compares the whole of standard error, so even one extra line of output fails the case.
  EXPECT_EQ(r.err, "velmora: " + script.string() + ": " + bad.message + "\n");
}

const std::string kHeader = "{\"replay\": 1, \"seed\": 1}\n";

INSTANTIATE_TEST_SUITE_P(
    Table, BadReplayTest,
    ::testing::Values(
        BadReplay{"NotJsonLines", kHeader + "frame 3: tap\n",
                  "line 2: not JSON at column 2: syntax error while parsing value - invalid "
                  "literal; last read: 'fr'"},
        BadReplay{"UnknownEvent", kHeader + "\n{\"frame\": 3, \"swipe\": 1}\n",
                  "line 3: unknown event (a line holds one of touch, key, text, backspace, focus, "
                  "width and height, quit, end)"},
        BadReplay{"FramesOutOfOrder",
                  kHeader + "{\"frame\": 9, \"key\": \"space\", \"down\": true}\n" +
                      "{\"frame\": 8, \"key\": \"space\", \"down\": false}\n",
                  "line 3: frame 8 comes after frame 9 (frames must not go back)"},
        BadReplay{"TouchEndsWithoutBeginning",
                  kHeader + "{\"frame\": 2, \"touch\": 4, \"phase\": \"ended\", \"x\": 1, "
                            "\"y\": 1}\n",
                  "line 2: touch 4 ends without beginning"}),
    tests::CaseNames());

TEST_F(ReplayTest, AMissingReplayFileIsRefused) {
  ProgramRun r = run("missing", "--headless --replay '" + file("none.jsonl").string() + "'");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "velmora: " + file("none.jsonl").string() +
                       ": cannot read the replay: No such file or directory\n");
}

// The parent folder "no/such" is never created, so the recording can't be opened. Only part of the
// message is checked, and one frame keeps the run short.
TEST_F(ReplayTest, ARecordingThatCannotBeMadeIsRefused) {
  ProgramRun r = run("unwritable", "--headless --frames 1 --record '" +
                                       file("no/such/folder.jsonl").string() + "'");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("cannot write the recording"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace velmora
