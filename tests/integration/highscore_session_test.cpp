// The game against the real highscore service, set up as `make run` sets it up: the service on
// loopback with its embedded store, the game pointed at it through VELMORA_HIGHSCORE_URL. An
// autoplay session uploads its scores at every death, and the service's top list then shows them;
// the client's own registration rules run against the same service.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <httplib.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "engine/services/settings_store.hpp"

namespace velmora::tests {
namespace {

namespace fs = std::filesystem;

#ifdef VELMORA_HIGHSCORE_BINARY

fs::path freshFolder(const std::string& prefix) {
  fs::path dir = fs::temp_directory_path() / (prefix + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// The service as a child process; stopped with SIGTERM when the test ends.
class Service {
 public:
  explicit Service(const fs::path& dataDir) {
    int out[2];
    if (::pipe(out) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], STDOUT_FILENO);
      ::close(out[0]);
      ::close(out[1]);
      std::string dir = dataDir.string();
      ::execl(VELMORA_HIGHSCORE_BINARY, VELMORA_HIGHSCORE_BINARY, "--data-dir", dir.c_str(),
              "--bind", "127.0.0.1", "--port", "0", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    std::string line;
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(out[0]);
    // "listening 127.0.0.1:PORT"
    auto colon = line.rfind(':');
    if (line.rfind("listening ", 0) == 0 && colon != std::string::npos) {
      port_ = std::stoi(line.substr(colon + 1));
    }
  }
  ~Service() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  int port() const { return port_; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

// Runs a program with extra environment, returning its exit status and its standard output.
int runProgram(const std::vector<std::string>& args, const std::vector<std::string>& env,
               std::string& out) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return -1;
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(pipeFds[1], STDOUT_FILENO);
    int devnull = ::open("/dev/null", 1);
    if (devnull >= 0) ::dup2(devnull, STDERR_FILENO);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    for (const auto& e : env) ::putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(pipeFds[1]);
  char buf[4096];
  ssize_t n;
  while ((n = ::read(pipeFds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  ::close(pipeFds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(HighscoreSession, AnAutoplaySessionUploadsItsScoresAndTheTopListShowsThem) {
  fs::path root = freshFolder("velmora-session-");
  Service service(root / "service");
  ASSERT_GT(service.port(), 0) << "the service did not report its port";

  // Forty seconds of game time, in both builds: runs, deaths and their uploads.
  const char* frames = "2400";
  std::string out;
  int status = runProgram(
      {std::string(VELMORA_BINARY_DIR) + "/velmora", "--headless", "--autoplay", "--seed", "7",
       "--frames", frames, "--data-dir", (root / "game").string(), "--report", "-"},
      {"VELMORA_HIGHSCORE_URL=" + service.url()}, out);
  ASSERT_EQ(status, 0) << out;
  auto report = nlohmann::json::parse(out.substr(out.find('{')));
  ASSERT_GE(report["deaths"].get<int>(), 1) << report.dump();

  std::string id;
  {
    engine::SettingsStore store((root / "game" / "settings.db").string(), nullptr);
    id = store.getString("uniqueid");
  }
  ASSERT_EQ(id.size(), 32u);

  // Every run's score went up at its death; the installation's best in the world is on the list.
  httplib::Client client("127.0.0.1", service.port());
  auto reply = client.Get("/vantor/highscore/index.php?highscore=true&hash=" + id + "&world=300");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
  // Scores go up at a death: when the session ended in the middle of the run that holds the best
  // score, the list shows the best of the runs before it, which is lower.
  const int best = report["best_score"].get<int>();
  const bool bestStillRunning =
      report["state"] == "Play" && report["score"].get<int>() == best;
  ASSERT_GT(best, 0);
  int listedBest = -1;
  std::istringstream lines(reply->body);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    if (w.size() >= 3) listedBest = std::max(listedBest, std::atoi(w.back().c_str()));
  }
  if (bestStillRunning) {
    EXPECT_GE(listedBest, 1) << reply->body;
    EXPECT_LE(listedBest, best) << reply->body;
  } else {
    EXPECT_EQ(listedBest, best) << "best " << best << " not in:\n" << reply->body;
  }
  fs::remove_all(root);
}

TEST(HighscoreSession, TheClientsRegistrationRulesHoldAgainstTheService) {
  fs::path root = freshFolder("velmora-live-client-");
  Service service(root / "service");
  ASSERT_GT(service.port(), 0);
  std::string out;
  int status = runProgram({std::string(VELMORA_BINARY_DIR) + "/tests/test_game_online",
                           "--gtest_filter=LiveServiceTest.*"},
                          {"VELMORA_LIVE_HIGHSCORE_URL=" + service.url()}, out);
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
  fs::remove_all(root);
}

#else

TEST(HighscoreSession, NeedsTheService) { GTEST_SKIP() << "built without the highscore service"; }

#endif

}  // namespace
}  // namespace velmora::tests
