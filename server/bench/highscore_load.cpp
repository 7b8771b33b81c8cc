// Load test of velmora-highscore on loopback: starts the service with its embedded SQLite store
// (or a given PostgreSQL database), pinned to one core, and drives it from client threads on the
// other cores with a bounded number of requests and a bounded time per phase. Reports throughput
// and latency percentiles of score uploads and of top-list reads.
//
//   server_load_bench [--uploads N] [--reads N] [--connections C] [--core K] [--max-seconds S]

#include <httplib.h>
#include <sched.h>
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
  const Server server = startServer(binary, dataDir, database, core, connections);
  pinToAllBut(core);
  std::printf("velmora-highscore on core %d (%s store), %d connections, %zu installations\n", core,
              database.empty() ? "embedded SQLite" : "PostgreSQL", connections, installations);

  std::vector<std::string> hashes(installations);
  for (std::size_t i = 0; i < installations; ++i) hashes[i] = hashOf(i);

  const PhaseResult uploaded = runPhase(
      server.port, uploads, connections, maxSeconds, server.pid,
      [&](httplib::Client& client, std::size_t i) {
        const std::size_t installation = i % installations;
        const std::string score = std::to_string((i * 7919) % 5000);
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

  kill(server.pid, SIGTERM);
  int status = 0;
  waitpid(server.pid, &status, 0);
  fs::remove_all(dataDir);
  return uploaded.failures == 0 && listed.failures == 0 ? 0 : 1;
}
