// One client trying to take the service down, from loopback with raw sockets, against the real
// executable with its default bounds: unbounded bodies and headers, slow drips, idle keep-alive
// connections, log injection, and too many connections from one address. Every loop is bounded
// in count, and every wait has a guard so a failing service fails the test instead of hanging it.
//
// VELMORA_ATTACK_TARGET names another build of the service to run the same attacks against.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <thread>

#include "test_support.hpp"

namespace velmora::highscore::testing {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::seconds;

std::string serviceBinary() {
  const char* other = std::getenv("VELMORA_ATTACK_TARGET");
  return other && *other ? other : VELMORA_HIGHSCORE_BINARY;
}

// The service as a subprocess on 127.0.0.1 over a fresh SQLite store; its log goes to a file.
class ServiceProcess {
 public:
  ServiceProcess() {
    std::random_device random;
    dir_ = fs::temp_directory_path() / ("velmora-attack-" + std::to_string(random()));
    fs::create_directories(dir_);
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      const int err = open((dir_ / "log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(err, STDERR_FILENO);
      close(out[0]);
      close(out[1]);
      const std::string binary = serviceBinary();
      const std::string data = (dir_ / "data").string();
      execl(binary.c_str(), binary.c_str(), "--data-dir", data.c_str(), "--port", "0",
            static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    std::string line;
    char c = 0;
    for (;;) {
      pollfd fd{out[0], POLLIN, 0};
      if (poll(&fd, 1, 60'000) <= 0 || read(out[0], &c, 1) != 1 || c == '\n') break;
      line.push_back(c);
    }
    stdout_ = out[0];
    const auto colon = line.rfind(':');
    if (line.starts_with("listening ") && colon != std::string::npos) {
      port_ = std::stoi(line.substr(colon + 1));
    }
  }

  ~ServiceProcess() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(stdout_);
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  int port() const { return port_; }
  pid_t pid() const { return pid_; }

  // Sends `signal` and waits at most `guard` for the process to end, calling `meanwhile` every
  // 100 ms; its exit status, or -1 when it is still running.
  int stop(int signal, milliseconds guard, const std::function<void()>& meanwhile = {}) {
    kill(pid_, signal);
    const auto until = std::chrono::steady_clock::now() + guard;
    while (std::chrono::steady_clock::now() < until) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(milliseconds(100));
      if (meanwhile) meanwhile();
    }
    return -1;
  }

  std::string log() const {
    std::ifstream in(dir_ / "log", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  fs::path dir_;
  pid_t pid_ = -1;
  int stdout_ = -1;
  int port_ = 0;
  bool exited_ = false;
};

// A request whose answer tells the service still serves everyone else.
int honestStatus(int port, const std::string& source, milliseconds guard) {
  RawConnection connection(port, source);
  if (!connection.connected()) return 0;
  if (!connection.send("GET /privacy-policy HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n")) {
    return 0;
  }
  return statusOf(connection.readReply(guard));
}

// Connections one address may hold open (the service's default).
constexpr std::size_t kConnectionsPerAddress = 32;
// What a service that stops reading at once has let through before it spoke: far more than the
// bound, since the kernels' buffers on both ends take some, far less than the attack.
constexpr std::size_t kRefusedBefore = 4 * 1024 * 1024;
// How much an attack sends at most before giving up on the service ever refusing it.
constexpr std::size_t kAttackBytes = 64 * 1024 * 1024;

struct FloodCase {
  const char* name;
  const char* head;    // sent first
  const char* repeat;  // sent again and again until the service speaks
  const char* finish;  // sent when the service never spoke, so a patient one answers at last
  int status;
};

void PrintTo(const FloodCase& c, std::ostream* out) { *out << c.name; }

// One chunk of 1 KiB of a chunked body.
const std::string kChunk = "400\r\n" + std::string(1024, 'n') + "\r\n";

const FloodCase kFloods[] = {
    {"ChunkedBodyWithoutEnd",
     "POST /vantor/highscore/index.php HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\n"
     "Content-Type: application/x-www-form-urlencoded\r\n\r\n",
     kChunk.c_str(),
     "0\r\n\r\n", 413},
    {"HeaderBlockWithoutEnd", "GET /privacy-policy HTTP/1.1\r\nHost: t\r\n",
     "X-Padding: pppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppp\r\n",
     "\r\n", 431},
    {"RequestLineWithoutEnd", "GET /privacy-policy?",
     "qqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqq",
     " HTTP/1.1\r\nHost: t\r\n\r\n", 431},
};

class Flood : public ::testing::TestWithParam<FloodCase> {};

// The service refuses as soon as the bound is passed, without reading the rest, and goes on
// serving.
TEST_P(Flood, IsRefusedOnceTheBoundIsPassed) {
  const FloodCase& c = GetParam();
  ServiceProcess service;
  ASSERT_GT(service.port(), 0);
  RawConnection attack(service.port());
  attack.limitSendBuffer(32 * 1024);
  ASSERT_TRUE(attack.send(c.head));
  std::size_t sent = 0;
  bool refusedEarly = false;
  while (sent < kAttackBytes) {
    if (attack.peerHasSpoken()) {
      refusedEarly = true;
      break;
    }
    if (!attack.send(c.repeat)) break;
    sent += std::string_view(c.repeat).size();
  }
  if (!refusedEarly) attack.send(c.finish);
  const std::string reply = attack.readReply(seconds(5));
  EXPECT_EQ(statusOf(reply), c.status) << reply.substr(0, 200);
  EXPECT_LT(sent, kRefusedBefore) << "bytes sent before the service spoke";
  EXPECT_EQ(honestStatus(service.port(), "127.0.0.2", seconds(5)), 200);
}

INSTANTIATE_TEST_SUITE_P(Attacks, Flood, ::testing::ValuesIn(kFloods),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RateLimit, RefusesBeforeTheBodyIsSent) {
  ServiceProcess service;
  ASSERT_GT(service.port(), 0);
  // Spend the address's burst with lookups.
  int refused = 0;
  for (int i = 0; i < 100 && refused == 0; ++i) {
    RawConnection connection(service.port(), "127.0.0.3");
    connection.send(std::string("GET ") + kGamePath +
                    "?findplayer=x HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n");
    if (statusOf(connection.readReply(seconds(5))) == 429) ++refused;
  }
  ASSERT_EQ(refused, 1);
  // An upload from that address is refused from its head alone: the body is never sent.
  RawConnection upload(service.port(), "127.0.0.3");
  ASSERT_TRUE(upload.send(std::string("POST ") + kGamePath +
                          " HTTP/1.1\r\nHost: t\r\nContent-Type: application/x-www-form-urlencoded"
                          "\r\nContent-Length: 200\r\n\r\n"));
  const std::string reply = upload.readReply(seconds(5));
  EXPECT_EQ(statusOf(reply), 429) << reply;
  EXPECT_NE(reply.find("Retry-After:"), std::string::npos);
}

// Connections that send one header byte now and then, never finishing a request.
class Drips {
 public:
  Drips(int port, int count, const std::string& source) {
    for (int i = 0; i < count; ++i) {
      auto connection = std::make_unique<RawConnection>(port, source);
      if (connection->connected() && connection->send("GET /privacy-policy HTTP/1.1\r\nX-Drip: ")) {
        connections_.push_back(std::move(connection));
      }
    }
  }
  std::size_t open() const { return connections_.size() - closed_; }
  std::size_t count() const { return connections_.size(); }

  // One more byte on every connection still open; notes the ones the service has closed.
  void drip() {
    closed_ = 0;
    for (auto& connection : connections_) {
      if (connection->peerHasSpoken() || !connection->send("a")) ++closed_;
    }
  }

 private:
  std::vector<std::unique_ptr<RawConnection>> connections_;
  std::size_t closed_ = 0;
};

TEST(SlowDrip, OthersAreServedAndTheDripsAreCutOff) {
  ServiceProcess service;
  ASSERT_GT(service.port(), 0);
  Drips drips(service.port(), 24, "127.0.0.4");
  ASSERT_EQ(drips.count(), 24u);
  drips.drip();
  // While every drip is open, an honest client is answered.
  EXPECT_EQ(honestStatus(service.port(), "127.0.0.5", seconds(5)), 200);
  // However patiently they trickle, the service ends them: a byte every 500 ms for up to 40 s.
  for (int i = 0; i < 80 && drips.open() > 0; ++i) {
    std::this_thread::sleep_for(milliseconds(500));
    drips.drip();
  }
  EXPECT_EQ(drips.open(), 0u);
}

TEST(SlowDrip, SigtermStillStopsTheService) {
  ServiceProcess service;
  ASSERT_GT(service.port(), 0);
  Drips drips(service.port(), 24, "127.0.0.6");
  ASSERT_EQ(drips.count(), 24u);
  drips.drip();
  // The drips go on trickling while the service is asked to stop.
  EXPECT_EQ(service.stop(SIGTERM, seconds(15), [&] { drips.drip(); }), 0)
      << "still running after SIGTERM";
}

TEST(Stop, FinishesTheRequestInFlight) {
  ServiceProcess service;
  ASSERT_GT(service.port(), 0);
  const std::string body = uploadBody("Finisher", "100", installationHash(3), "7", "1");
  RawConnection upload(service.port());
  ASSERT_TRUE(upload.send(std::string("POST ") + kGamePath +
                          " HTTP/1.1\r\nHost: t\r\nContent-Type: application/x-www-form-urlencoded"
                          "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
                          body.substr(0, body.size() / 2)));
  std::this_thread::sleep_for(milliseconds(100));
  kill(service.pid(), SIGTERM);
  // Once the service takes no new connections, it is stopping; the upload is still in flight.
  bool stopping = false;
  for (int i = 0; i < 100 && !stopping; ++i) {
    RawConnection probe(service.port());
    stopping = !probe.connected() || probe.waitForClose(milliseconds(50));
  }
  ASSERT_TRUE(stopping);
  ASSERT_TRUE(upload.send(body.substr(body.size() / 2)));
  const std::string reply = upload.readReply(seconds(5));
  EXPECT_EQ(statusOf(reply), 200) << reply;
  EXPECT_NE(reply.find("stored: new best 7"), std::string::npos) << reply;
  EXPECT_EQ(service.stop(0, seconds(15)), 0);
}

TEST(KeepAlive, IdleConnectionsStarveNobodyAndAreClosed) {
  ServiceProcess service;
  ASSERT_GT(service.port(), 0);
  // 300 clients that made one request each and keep their connection, 25 from each address.
  std::vector<std::unique_ptr<RawConnection>> idle;
  for (int a = 0; a < 12; ++a) {
    for (int i = 0; i < 25; ++i) {
      auto connection =
          std::make_unique<RawConnection>(service.port(), "127.0.1." + std::to_string(a + 1));
      if (!connection->connected()) continue;
      connection->send("GET /privacy-policy HTTP/1.1\r\nHost: t\r\n\r\n");
      idle.push_back(std::move(connection));
    }
  }
  ASSERT_EQ(idle.size(), 300u);
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(honestStatus(service.port(), "127.0.0.8", seconds(3)), 200) << "request " << i;
  }
  std::size_t answered = 0;
  for (auto& connection : idle) answered += statusOf(connection->readReply(seconds(5))) == 200;
  EXPECT_EQ(answered, idle.size());
  // The service ends idle connections itself.
  std::size_t closed = 0;
  for (auto& connection : idle) closed += connection->waitForClose(seconds(20)) ? 1 : 0;
  EXPECT_EQ(closed, idle.size());
}

TEST(Connections, OneAddressCannotHoldThemAll) {
  ServiceProcess service;
  ASSERT_GT(service.port(), 0);
  std::vector<std::unique_ptr<RawConnection>> held;
  for (int i = 0; i < 64; ++i) {
    held.push_back(std::make_unique<RawConnection>(service.port(), "127.0.0.9"));
  }
  // Those over the cap are closed at once, without waiting for them to speak; the others stay
  // open (long before their idle time is up).
  std::this_thread::sleep_for(milliseconds(300));
  std::size_t cut = 0;
  for (auto& connection : held) cut += connection->peerHasSpoken() ? 1 : 0;
  EXPECT_EQ(cut, held.size() - kConnectionsPerAddress);
  EXPECT_EQ(honestStatus(service.port(), "127.0.0.10", seconds(5)), 200);
}

TEST(Log, RequestsCannotForgeOrSmuggleLines) {
  ServiceProcess service;
  ASSERT_GT(service.port(), 0);
  const std::string hash = installationHash(7);
  const std::vector<std::string> requests{
      "GET /x%0d%0aFORGED%20200%200 HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n",
      "GET /x%00%1b[31mRED%7f HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n",
      "GET /x\x01\x1b[2J HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n",
      std::string("GET /x") + '\0' + "NUL HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n",
      "GET /\xc3\xa4\xe2\x80\xae HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n",
      std::string("GET ") + kGamePath + "?findplayer=Zelda9&hash=" + hash +
          " HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n",
  };
  for (const std::string& request : requests) {
    RawConnection connection(service.port());
    connection.send(request);
    EXPECT_NE(statusOf(connection.readReply(seconds(5))), 0);
  }
  ASSERT_EQ(service.stop(SIGTERM, seconds(15)), 0);
  const std::string log = service.log();
  std::istringstream lines(log);
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count) {
    EXPECT_FALSE(line.starts_with("FORGED")) << line;
    for (unsigned char c : line) {
      EXPECT_TRUE(c >= 0x20 && c < 0x7f) << "byte " << int(c) << " in: " << line;
    }
  }
  EXPECT_GE(count, 6);
  EXPECT_EQ(log.find("Zelda9"), std::string::npos);
  EXPECT_EQ(log.find(hash), std::string::npos);
  EXPECT_NE(log.find("%0d%0aFORGED"), std::string::npos) << "the path is logged as sent";
}

}  // namespace
}  // namespace velmora::highscore::testing
