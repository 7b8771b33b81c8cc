// Load test of velmora-highscore on loopback: starts the service with its embedded SQLite store
// (or a given PostgreSQL database), pinned to one core, and drives it from client threads on the
// other cores with a bounded number of requests and a bounded time per phase. Reports throughput
// and latency percentiles of score uploads and of top-list reads while hostile clients hold slow
// drips and idle keep-alive connections open, the service's memory while one client streams a
// chunked body of a gigabyte, and how long SIGTERM takes with the hostile connections open.
//
//   server_load_bench [--uploads N] [--reads N] [--connections C] [--core K] [--max-seconds S]
//                     [--slow-drips N] [--idle N] [--stream-bytes B] [--server BINARY]

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <CLI/CLI.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "validation.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using velmora::highscore::md5Hex;

constexpr const char* kGamePath = "/vantor/highscore/index.php";
constexpr int kWorlds[] = {100, 200, 300, 400, 500};

struct Server {
  pid_t pid = -1;
  int port = 0;
};

// Starts the service with `--port 0` on one core and reads the port from its first line.
Server startServer(const std::string& binary, const fs::path& dataDir, const std::string& database,
                   int core, int threads) {
  int out[2];
  if (pipe(out) != 0) throw std::runtime_error("pipe failed");
  Server server;
  server.pid = fork();
  if (server.pid == 0) {
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    CPU_SET(core, &cpus);
    sched_setaffinity(0, sizeof cpus, &cpus);  // every thread of the service inherits it
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    const std::string threadCount = std::to_string(threads);
    const std::string storeFlag = database.empty() ? "--data-dir" : "--database";
    const std::string store = database.empty() ? dataDir.string() : database;
    execl(binary.c_str(), binary.c_str(), storeFlag.c_str(), store.c_str(), "--port", "0",
          "--no-access-log", "--no-rate-limit", "--threads", threadCount.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  std::string line;
  char c = 0;
  while (read(out[0], &c, 1) == 1 && c != '\n') line.push_back(c);
  close(out[0]);
  const auto colon = line.rfind(':');
  if (!line.starts_with("listening ") || colon == std::string::npos) {
    throw std::runtime_error("the service did not start: '" + line + "'");
  }
  server.port = std::stoi(line.substr(colon + 1));
  return server;
}

// CPU seconds the process has used so far (user + system, all threads).
double cpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  double ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14 || i == 15) ticks += std::stod(field);
  }
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The service's resident memory now and at its peak, in MiB, from /proc.
struct Memory {
  double residentMiB = 0;
  double peakMiB = 0;
};

Memory memoryOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  Memory memory;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("VmRSS:")) memory.residentMiB = std::stod(line.substr(6)) / 1024.0;
    if (line.starts_with("VmHWM:")) memory.peakMiB = std::stod(line.substr(6)) / 1024.0;
  }
  return memory;
}

// A blocking TCP connection to 127.0.0.1:port from loopback address `source`; -1 on failure.
int connectFrom(const std::string& source, int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in local{};
  local.sin_family = AF_INET;
  inet_pton(AF_INET, source.c_str(), &local.sin_addr);
  sockaddr_in remote{};
  remote.sin_family = AF_INET;
  remote.sin_port = htons(static_cast<std::uint16_t>(port));
  inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
  timeval guard{2, 0};
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &guard, sizeof guard);
  if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
      connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Hostile clients that keep `drips` connections trickling one header byte every two seconds and
// `idle` connections that sent one request and then keep the connection without a word. A
// connection the service closes is opened again at once, so the counts hold for the whole run.
// They come from many loopback addresses, 16 of each kind per address.
class Hostiles {
 public:
  Hostiles(int port, std::size_t drips, std::size_t idle) : port_(port) {
    for (std::size_t i = 0; i < drips + idle; ++i) {
      Held held;
      held.drip = i < drips;
      const std::size_t group = held.drip ? i / 16 : (i - drips) / 16 + 128;
      held.source = "127.0." + std::to_string(2 + group / 250) + "." + std::to_string(1 + group % 250);
      held_.push_back(held);
    }
    for (auto& held : held_) open(held);
    thread_ = std::thread([this] { run(); });
  }
  ~Hostiles() { stop(); }

  void stop() {
    running_ = false;
    if (thread_.joinable()) thread_.join();
    for (auto& held : held_) {
      if (held.fd >= 0) close(held.fd);
      held.fd = -1;
    }
  }
  // Connections open at the moment (as the clients see them), and reopened so far.
  std::size_t openCount() const { return open_; }
  std::size_t reopened() const { return reopened_; }

 private:
  struct Held {
    bool drip = false;
    std::string source;
    int fd = -1;
    Clock::time_point nextDrip;
  };

  void open(Held& held) {
    held.fd = connectFrom(held.source, port_);
    if (held.fd < 0) return;
    const std::string start =
        held.drip ? std::string("GET /privacy-policy HTTP/1.1\r\nHost: bench\r\nX-Drip: ")
                  : std::string("GET /privacy-policy HTTP/1.1\r\nHost: bench\r\n\r\n");
    if (send(held.fd, start.data(), start.size(), MSG_NOSIGNAL) < 0) {
      close(held.fd);
      held.fd = -1;
    }
    held.nextDrip = Clock::now() + std::chrono::seconds(2);
  }

  void run() {
    std::vector<pollfd> fds;
    char sink[4096];
    while (running_) {
      fds.clear();
      std::size_t count = 0;
      for (auto& held : held_) {
        if (held.fd < 0) {
          open(held);
          ++reopened_;
          if (held.fd < 0) continue;
        }
        ++count;
        fds.push_back({held.fd, POLLIN, 0});
      }
      open_ = count;
      poll(fds.data(), fds.size(), 100);
      const auto now = Clock::now();
      std::size_t k = 0;
      for (auto& held : held_) {
        if (held.fd < 0) continue;
        const pollfd& fd = fds[k++];
        if (fd.revents != 0) {
          // A reply to the idle request is read and dropped; an end of stream closes ours.
          const ssize_t got = recv(held.fd, sink, sizeof sink, MSG_DONTWAIT);
          if (got == 0 || (got < 0 && errno != EAGAIN)) {
            close(held.fd);
            held.fd = -1;
            continue;
          }
        }
        if (held.drip && now >= held.nextDrip) {
          if (send(held.fd, "a", 1, MSG_NOSIGNAL | MSG_DONTWAIT) < 0 && errno != EAGAIN) {
            close(held.fd);
            held.fd = -1;
            continue;
          }
          held.nextDrip = now + std::chrono::seconds(2);
        }
      }
    }
  }

  int port_;
  std::vector<Held> held_;
  std::thread thread_;
  std::atomic<bool> running_{true};
  std::atomic<std::size_t> open_{0};
  std::atomic<std::size_t> reopened_{0};
};

// Streams a chunked upload of up to `total` bytes as fast as the service takes it, sampling the
// service's memory; stops when the service answers or closes, or after `maxSeconds`.
void streamChunkedBody(int port, pid_t server, std::size_t total, double maxSeconds) {
  const int fd = connectFrom("127.0.0.1", port);
  if (fd < 0) {
    std::printf("stream     could not connect\n");
    return;
  }
  const std::string head = std::string("POST ") + kGamePath +
                           " HTTP/1.1\r\nHost: bench\r\nTransfer-Encoding: chunked\r\n"
                           "Content-Type: application/x-www-form-urlencoded\r\n\r\n";
  send(fd, head.data(), head.size(), MSG_NOSIGNAL);
  const std::string chunk = "10000\r\n" + std::string(0x10000, 'n') + "\r\n";
  const auto deadline = Clock::now() + std::chrono::duration<double>(maxSeconds);
  std::size_t sent = 0;
  double peak = 0;
  std::string answer;
  while (sent < total && Clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 0) > 0) {
      char text[256];
      const ssize_t got = recv(fd, text, sizeof text - 1, 0);
      answer = got > 0 ? std::string(text, static_cast<std::size_t>(got)) : "(closed)";
      break;
    }
    const ssize_t n = send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL);
    if (n <= 0) {
      answer = "(connection reset)";
      break;
    }
    sent += static_cast<std::size_t>(n);
    if ((sent / chunk.size()) % 64 == 0) peak = std::max(peak, memoryOf(server).residentMiB);
  }
  peak = std::max(peak, memoryOf(server).residentMiB);
  close(fd);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const auto firstLine = answer.substr(0, answer.find('\r'));
  std::printf("stream     %.1f MiB sent of %.1f MiB; answer: %s; service memory peak %.1f MiB, "
              "%.1f MiB after\n",
              static_cast<double>(sent) / 1048576.0, static_cast<double>(total) / 1048576.0,
              firstLine.empty() ? "none" : firstLine.c_str(), peak,
              memoryOf(server).residentMiB);
}

void pinToAllBut(int core) {
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  for (int i = 0; i < cores; ++i) {
    if (i != core) CPU_SET(i, &cpus);
  }
  if (cores > 1) sched_setaffinity(0, sizeof cpus, &cpus);
}

struct PhaseResult {
  std::size_t requests = 0;
  std::size_t failures = 0;
  double seconds = 0;
  double serverCpu = 0;
  std::vector<double> latenciesMs;
};

// Runs `total` requests over `connections` keep-alive connections, request i built by `send`.
template <typename Send>
PhaseResult runPhase(int port, std::size_t total, int connections, double maxSeconds, pid_t server,
                     Send send) {
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> failures{0};
  std::vector<std::vector<double>> latencies(static_cast<std::size_t>(connections));
  const auto deadline = Clock::now() + std::chrono::duration<double>(maxSeconds);
  const double cpuBefore = cpuSeconds(server);
  const auto start = Clock::now();
  std::vector<std::thread> threads;
  for (int t = 0; t < connections; ++t) {
    threads.emplace_back([&, t] {
      httplib::Client client("127.0.0.1", port);
      client.set_keep_alive(true);
      client.set_url_encode(false);
      client.set_tcp_nodelay(true);  // as curl, the game's client, does
      auto& mine = latencies[static_cast<std::size_t>(t)];
      // Request i goes to thread i % connections, so an installation's uploads stay in order.
      for (std::size_t i = static_cast<std::size_t>(t); i < total;
           i += static_cast<std::size_t>(connections)) {
        if (Clock::now() > deadline) break;
        const auto begin = Clock::now();
        const bool ok = send(client, i);
        mine.push_back(std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
        if (!ok) ++failures;
        ++next;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  PhaseResult result;
  result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  result.serverCpu = cpuSeconds(server) - cpuBefore;
  result.requests = next;
  result.failures = failures;
  for (auto& part : latencies)
    result.latenciesMs.insert(result.latenciesMs.end(), part.begin(), part.end());
  std::sort(result.latenciesMs.begin(), result.latenciesMs.end());
  return result;
}

double percentile(const std::vector<double>& sorted, double p) {
  if (sorted.empty()) return 0;
  const auto index = static_cast<std::size_t>(p / 100.0 * static_cast<double>(sorted.size() - 1));
  return sorted[index];
}

void report(const char* name, const PhaseResult& r) {
  std::printf(
      "%-10s %8zu requests %7.2f s %9.0f req/s  p50 %6.3f ms  p99 %6.3f ms  max %7.3f ms  "
      "server cpu %5.2f s  failures %zu\n",
      name, r.requests, r.seconds, static_cast<double>(r.requests) / r.seconds,
      percentile(r.latenciesMs, 50), percentile(r.latenciesMs, 99),
      r.latenciesMs.empty() ? 0.0 : r.latenciesMs.back(), r.serverCpu, r.failures);
}

std::string hashOf(std::size_t installation) {
  return md5Hex("bench installation " + std::to_string(installation));
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Load test of the highscore service on loopback"};
  std::string binary = VELMORA_HIGHSCORE_BINARY;
  std::size_t uploads = 20'000;
  std::size_t reads = 50'000;
  int connections = 8;
  int core = 0;
  double maxSeconds = 30;
  std::size_t installations = 2'000;
  std::string database;
  int serverThreads = 4;
  std::size_t drips = 1'000;
  std::size_t idle = 1'000;
  std::size_t streamBytes = std::size_t{1} << 30;
  app.add_option("--slow-drips", drips, "Connections trickling a header byte every 2 s")
      ->capture_default_str();
  app.add_option("--server-threads", serverThreads, "Workers of the service (--threads)")
      ->capture_default_str();
  app.add_option("--idle", idle, "Idle keep-alive connections")->capture_default_str();
  app.add_option("--stream-bytes", streamBytes, "Size of the chunked body streamed at the end")
      ->capture_default_str();
  app.add_option("--server", binary, "velmora-highscore to start")->capture_default_str();
  app.add_option("--uploads", uploads, "Score uploads to send")->capture_default_str();
  app.add_option("--reads", reads, "Top-list reads to send")->capture_default_str();
  app.add_option("--connections", connections, "Concurrent keep-alive connections")
      ->capture_default_str()
      ->check(CLI::Range(1, 256));
  app.add_option("--core", core, "The one core the service runs on")->capture_default_str();
  app.add_option("--max-seconds", maxSeconds, "Time bound of each phase")->capture_default_str();
  app.add_option("--installations", installations, "Distinct installations uploading")
      ->capture_default_str();
  app.add_option("--database", database,
                 "postgresql://... to measure against a PostgreSQL server instead of SQLite "
                 "(a fresh database: the run fills it)");
  CLI11_PARSE(app, argc, argv);
  // Each installation's uploads must all go through one connection to keep its tries in order.
  installations = std::max<std::size_t>(1, installations / static_cast<std::size_t>(connections)) *
                  static_cast<std::size_t>(connections);

  const fs::path dataDir =
      fs::temp_directory_path() / ("velmora-highscore-bench-" + std::to_string(getpid()));
  fs::remove_all(dataDir);
  // Room for the hostile connections besides the honest ones.
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = files.rlim_max;
  setrlimit(RLIMIT_NOFILE, &files);
  ::signal(SIGPIPE, SIG_IGN);
  const Server server = startServer(binary, dataDir, database, core, serverThreads);
  pinToAllBut(core);
  Hostiles hostiles(server.port, drips, idle);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  std::printf("hostile    %zu slow drips and %zu idle keep-alive connections held open (%zu open "
              "now)\n",
              drips, idle, hostiles.openCount());
  std::printf("velmora-highscore on core %d (%s store), %d connections, %zu installations\n", core,
              database.empty() ? "embedded SQLite" : "PostgreSQL", connections, installations);

  std::vector<std::string> hashes(installations);
  for (std::size_t i = 0; i < installations; ++i) hashes[i] = hashOf(i);

  const PhaseResult uploaded = runPhase(
      server.port, uploads, connections, maxSeconds, server.pid,
      [&](httplib::Client& client, std::size_t i) {
        const std::size_t installation = i % installations;
        // Scores a run can reach in the time between two uploads of the installation.
        const std::string score = std::to_string((i * 7919) % 20);
        const std::string tries = std::to_string(i / installations + 1);
        const std::string body =
            "name=player" + std::to_string(installation) +
            "&world=" + std::to_string(kWorlds[i % 5]) + "&hash=" + hashes[installation] +
            "&hash2=" + md5Hex(score + "_" + tries) + "&score=" + score + "&try=" + tries;
        const auto result = client.Post(kGamePath, body, "application/x-www-form-urlencoded");
        return result && result->status == 200 &&
               (result->body.starts_with("stored:") || result->body.starts_with("kept:"));
      });
  report("uploads", uploaded);

  const PhaseResult listed = runPhase(
      server.port, reads, connections, maxSeconds, server.pid,
      [&](httplib::Client& client, std::size_t i) {
        const std::string target = std::string(kGamePath) +
                                   "?highscore=true&hash=" + hashes[(i * 31) % installations] +
                                   "&world=" + std::to_string(kWorlds[i % 5]);
        const auto result = client.Get(target.c_str());
        return result && result->status == 200 && !result->body.empty();
      });
  report("top lists", listed);
  std::printf("hostile    %zu open at the end, %zu reopened after the service closed them\n",
              hostiles.openCount(), hostiles.reopened());
  std::printf("memory     %.1f MiB resident, peak %.1f MiB so far\n",
              memoryOf(server.pid).residentMiB, memoryOf(server.pid).peakMiB);

  streamChunkedBody(server.port, server.pid, streamBytes, maxSeconds);

  // Stopping with the hostile connections still open.
  const auto stopAt = Clock::now();
  kill(server.pid, SIGTERM);
  int status = 0;
  bool stopped = false;
  while (Clock::now() - stopAt < std::chrono::duration<double>(maxSeconds)) {
    if (waitpid(server.pid, &status, WNOHANG) == server.pid) {
      stopped = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const double stopSeconds = std::chrono::duration<double>(Clock::now() - stopAt).count();
  if (stopped) {
    std::printf("sigterm    stopped after %.2f s, exit status %d\n", stopSeconds,
                WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
  } else {
    std::printf("sigterm    still running after %.2f s: killed\n", stopSeconds);
    kill(server.pid, SIGKILL);
    waitpid(server.pid, &status, 0);
  }
  hostiles.stop();
  fs::remove_all(dataDir);
  return uploaded.failures == 0 && listed.failures == 0 ? 0 : 1;
}
