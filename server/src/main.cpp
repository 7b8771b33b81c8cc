// velmora-highscore: the online highscore service of the game.
//
//   velmora-highscore --data-dir DIR --port P            embedded SQLite store in DIR
//   velmora-highscore --database postgresql://... -p P   shared PostgreSQL store
//
// The first line on standard output is "listening HOST:PORT", also when --port 0 let the system
// pick the port. SIGINT or SIGTERM stops the service cleanly.

#include <CLI/CLI.hpp>

#include <pthread.h>
#include <csignal>
#include <cstdio>
#include <exception>
#include <iostream>
#include <thread>

#include "service.hpp"
#include "store.hpp"

namespace {

using velmora::highscore::RateLimit;

// Blocks SIGINT and SIGTERM in every thread started from here on; one thread waits for them.
sigset_t blockStopSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  return signals;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace velmora::highscore;

  CLI::App app{"Velmora online highscore service"};
  ServiceOptions options;
  StoreOptions storeOptions;
  std::string dataDir;
  bool noRateLimit = false;
  app.add_option("--data-dir", dataDir, "Directory of the embedded SQLite store");
  app.add_option("--database", storeOptions.database,
                 "postgresql://user@host:port/db to share one PostgreSQL store between processes "
                 "(also read from VELMORA_HIGHSCORE_DATABASE, which keeps a password off the "
                 "command line)")
      ->envname("VELMORA_HIGHSCORE_DATABASE");
  app.add_option("--listen,--bind", options.bind,
                 "Address to listen on; loopback unless another is given (0.0.0.0 or :: for every "
                 "interface, for a phone on the same network)")
      ->capture_default_str();
  app.add_option("--web", options.webRoot, "A built game folder to serve at /")
      ->check(CLI::ExistingDirectory);
  app.add_option("--allow-origin", options.allowedOrigin,
                 "Origin of a game hosted elsewhere that may call the service from a browser "
                 "(https://example.org, or * for any)")
      ->check([](const std::string& origin) -> std::string {
        // It is sent back as a header value: nothing but the visible characters of an origin.
        if (origin == "*") return {};
        const bool web = origin.starts_with("https://") || origin.starts_with("http://");
        for (char c : origin) {
          if (c <= ' ' || c == 0x7f || c == ',' || c == '"') return "not an origin";
        }
        return web ? std::string() : std::string("an origin is http(s)://host[:port] or *");
      });
  app.add_option("-p,--port", options.port, "Port to listen on; 0 picks a free one")
      ->capture_default_str()
      ->check(CLI::Range(0, 65535));
  app.add_option("--threads", options.threads,
                 "Workers answering requests (and the bound on database connections); the "
                 "connections themselves all run on one event thread")
      ->capture_default_str()
      ->check(CLI::Range(1, 1024));
  app.add_flag("--trust-proxy", options.trustProxy,
               "Take the client address from X-Forwarded-For (behind a load balancer)");
  app.add_flag("--access-log,!--no-access-log", options.accessLog,
               "Log one line per request (method, path, status, size)")
      ->capture_default_str();
  app.add_option("--connections-per-address", options.http.connectionsPerAddress,
                 "Open connections one client address may hold (IPv6 by its /64); 0 for no cap")
      ->capture_default_str();
  app.add_flag("--no-rate-limit", noRateLimit, "Admit every request (for load tests on loopback)");
  CLI11_PARSE(app, argc, argv);

  if (storeOptions.database.empty() && dataDir.empty()) {
    std::cerr << "velmora-highscore: give --data-dir DIR (embedded store) or --database URL\n";
    return 2;
  }
  if (!storeOptions.database.empty() && !isPostgresUrl(storeOptions.database)) {
    std::cerr << "velmora-highscore: --database must be a postgresql:// address\n";
    return 2;
  }
  if (noRateLimit) options.installationLimit = options.addressLimit = RateLimit{0, 0};
  storeOptions.dataDir = dataDir;
  // Processes sharing one PostgreSQL store share their rate limits through it too.
  options.sharedRateLimit = !storeOptions.database.empty();
  storeOptions.connections = options.threads;

  const sigset_t stopSignals = blockStopSignals();
  std::shared_ptr<Store> store;
  try {
    store = openStore(storeOptions);
  } catch (const std::exception& error) {
    std::cerr << "velmora-highscore: " << error.what() << "\n";
    return 1;
  }

  Service service(options, store);
  int port = 0;
  try {
    port = service.bind();
  } catch (const std::exception& error) {
    std::cerr << "velmora-highscore: " << error.what() << "\n";
    return 1;
  }
  const bool v6 = options.bind.find(':') != std::string::npos;
  std::printf("listening %s%s%s:%d\n", v6 ? "[" : "", options.bind.c_str(), v6 ? "]" : "", port);
  std::fflush(stdout);
  std::cerr << "velmora-highscore: serving with the "
            << (store->dialect() == Dialect::Postgres ? "PostgreSQL" : "embedded SQLite")
            << " store, schema version " << store->schemaVersion() << "\n";

  std::thread stopper([&] {
    int signal = 0;
    sigwait(&stopSignals, &signal);
    service.stop();
  });
  const bool served = service.run();
  // run() also returns when serving failed: wake the waiting thread so it can be joined.
  pthread_kill(stopper.native_handle(), SIGTERM);
  stopper.join();
  std::cerr << "velmora-highscore: stopped\n";
  return served ? 0 : 1;
}
