// The velmora-highscore executable as a developer or `make run` starts it: a subprocess on
// loopback, talked to over HTTP.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "test_support.hpp"

namespace velmora::highscore::testing {
namespace {

namespace fs = std::filesystem;

// A running velmora-highscore; its stdout is read line by line, its stderr goes to a file.
class Process {
 public:
  Process(const std::vector<std::string>& args, const fs::path& stderrFile) {
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      const int err = open(stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(err, STDERR_FILENO);
      close(out[0]);
      close(out[1]);
      std::vector<char*> argv;
      std::string binary = VELMORA_HIGHSCORE_BINARY;
      argv.push_back(binary.data());
      std::vector<std::string> copies = args;
      for (auto& arg : copies) argv.push_back(arg.data());
      argv.push_back(nullptr);
      execv(binary.c_str(), argv.data());
      _exit(127);
    }
    close(out[1]);
    stdout_ = out[0];
  }

  ~Process() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(stdout_);
  }

  // The first line on stdout; empty if the process closed stdout without one.
  std::string firstLine() {
    std::string line;
    char c = 0;
    for (;;) {
      pollfd fd{stdout_, POLLIN, 0};
      // A guard against hanging the suite, not a measurement.
      if (poll(&fd, 1, 60'000) <= 0) return line;
      if (read(stdout_, &c, 1) != 1 || c == '\n') return line;
      line.push_back(c);
    }
  }

  // Sends `signal` (if given) and returns the exit status.
  int finish(int signal = 0) {
    if (signal != 0) kill(pid_, signal);
    int status = 0;
    waitpid(pid_, &status, 0);
    exited_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  pid_t pid_ = -1;
  int stdout_ = -1;
  bool exited_ = false;
};

std::string readAll(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

int portOf(const std::string& line) {
  std::smatch match;
  static const std::regex kListening(R"(listening 127\.0\.0\.1:(\d+))");
  return std::regex_match(line, match, kListening) ? std::stoi(match[1]) : 0;
}

std::string journalMode(const fs::path& database) {
  sqlite3* db = nullptr;
  std::string mode;
  if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
      mode = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    }
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
  return mode;
}

class Executable : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("velmora-highscore-exe-" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path dir_;
};

TEST_F(Executable, PrintsItsPortServesAndStopsCleanlyKeepingScores) {
  const auto hash = installationHash(7);
  const std::string gamePath = kGamePath;
  {
    Process service({"--data-dir", (dir_ / "data").string(), "--port", "0"}, dir_ / "first.log");
    const std::string line = service.firstLine();
    const int port = portOf(line);
    ASSERT_NE(port, 0) << line;
    auto client = loopbackClient(port);
    EXPECT_EQ(toReply(client->Get("/privacy-policy")).status, 200);
    EXPECT_EQ(
        toReply(client->Post(gamePath.c_str(), uploadBody("Wilhelmina", "300", hash, "77", "4"),
                             "application/x-www-form-urlencoded"))
            .body,
        "stored: new best 77\n");
    EXPECT_EQ(service.finish(SIGTERM), 0);
  }
  EXPECT_EQ(journalMode(dir_ / "data" / "highscore.sqlite3"), "wal");

  Process again({"--data-dir", (dir_ / "data").string(), "--port", "0"}, dir_ / "second.log");
  const int port = portOf(again.firstLine());
  ASSERT_NE(port, 0);
  const std::string target = gamePath + "?highscore=true&hash=" + hash + "&world=300";
  EXPECT_EQ(toReply(loopbackClient(port)->Get(target.c_str())).body,
            "1 Wilhelmina 77\n1 Wilhelmina 77\n");
  EXPECT_EQ(again.finish(SIGINT), 0);

  const std::string logs = readAll(dir_ / "first.log") + readAll(dir_ / "second.log");
  EXPECT_NE(logs.find("POST /vantor/highscore/index.php 200"), std::string::npos) << logs;
  EXPECT_EQ(logs.find(hash), std::string::npos) << logs;
  EXPECT_EQ(logs.find("Wilhelmina"), std::string::npos) << logs;
}

TEST_F(Executable, RefusesToStartWithoutAUsableStore) {
  struct Case {
    std::vector<std::string> args;
    int status;
  };
  for (const Case& c : std::vector<Case>{
           {{"--port", "0"}, 2},
           {{"--database", "mysql://db/x", "--port", "0"}, 2},
           {{"--data-dir", "/proc/velmora-cannot-be-here", "--port", "0"}, 1},
       }) {
    Process service(c.args, dir_ / "err.log");
    EXPECT_EQ(service.firstLine(), "");
    EXPECT_EQ(service.finish(), c.status) << c.args.front() << " " << c.args.at(1);
  }
}

TEST_F(Executable, KeepsTheDatabasePasswordOutOfItsOutput) {
  // Nothing listens on port 1: the connection fails, and the error must not quote the password.
  Process service(
      {"--database", "postgresql://velmora:s3cret-Pa55@127.0.0.1:1/highscore", "--port", "0"},
      dir_ / "err.log");
  EXPECT_EQ(service.firstLine(), "");
  EXPECT_EQ(service.finish(), 1);
  const std::string log = readAll(dir_ / "err.log");
  EXPECT_NE(log.find("PostgreSQL: cannot connect"), std::string::npos) << log;
  EXPECT_EQ(log.find("s3cret-Pa55"), std::string::npos) << log;
}

// Two processes over one PostgreSQL store share their rate limits: one client alternating
// between them gets one burst in all, not one from each.
TEST_F(Executable, ProcessesOnOnePostgresStoreShareTheRateLimit) {
  StoreLocation location(Backend::Postgres);
  if (location.skipReason()) GTEST_SKIP() << *location.skipReason();
  const std::string url = location.options().database;
  Process first({"--database", url, "--port", "0", "--threads", "2"}, dir_ / "first.log");
  Process second({"--database", url, "--port", "0", "--threads", "2"}, dir_ / "second.log");
  const int ports[] = {portOf(first.firstLine()), portOf(second.firstLine())};
  ASSERT_NE(ports[0], 0) << readAll(dir_ / "first.log");
  ASSERT_NE(ports[1], 0) << readAll(dir_ / "second.log");

  // The address limit allows a burst of 30 and refills one token a second; alone, each process
  // would admit 30.
  const int burst = 30;
  int admitted[2] = {0, 0};
  int refused = 0;
  const std::string lookup = std::string(kGamePath) + "?findplayer=sharer";
  for (int i = 0; i < 2 * burst + 20; ++i) {
    const Reply reply = toReply(loopbackClient(ports[i % 2])->Get(lookup.c_str()));
    if (reply.status == 200) ++admitted[i % 2];
    if (reply.status == 429) ++refused;
  }
  EXPECT_GT(admitted[0], 0);
  EXPECT_GT(admitted[1], 0);
  EXPECT_GE(admitted[0] + admitted[1], burst);
  // Refills during the run add a few; two separate buckets would have let in twice the burst.
  EXPECT_LT(admitted[0] + admitted[1], 2 * burst);
  EXPECT_EQ(admitted[0] + admitted[1] + refused, 2 * burst + 20);
  EXPECT_EQ(first.finish(SIGTERM), 0);
  EXPECT_EQ(second.finish(SIGTERM), 0);
}

}  // namespace
}  // namespace velmora::highscore::testing
