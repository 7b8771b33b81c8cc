/*
 * Gives the service tests their surroundings: a store to write to, a clock moved by hand, request
 * builders and two ways to talk to the server. A StoreLocation makes a private directory or
 * PostgreSQL database and removes it again; its options() feed a RunningService, which serves from
 * a background thread on a loopback port. Ordinary requests go through an HTTP client and come
 * back as a Reply, while RawConnection works on the bare socket for exchanges a client library
 * would hide. The store location has to outlive the service using it.
 */
#include "test_support.hpp"

#include <arpa/inet.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "validation.hpp"

namespace velmora::highscore::testing {

namespace {

// A file that cannot be opened reads as empty. Trailing newlines and spaces are dropped, so
// "5433\n" gives "5433".
std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  std::string content = text.str();
  while (!content.empty() && (content.back() == '\n' || content.back() == ' ')) content.pop_back();
  return content;
}

// The process id separates test processes running in parallel, the counter separates calls within
// one process, and the random number avoids leftovers of an earlier process that had the same id.
std::filesystem::path freshTempDir(const std::string& prefix) {
  static std::atomic<int> counter{0};
  std::random_device random;
  const auto dir = std::filesystem::temp_directory_path() /
                   (prefix + std::to_string(getpid()) + "-" + std::to_string(counter++) + "-" +
                    std::to_string(random()));
  std::filesystem::create_directories(dir);
  return dir;
}

// Inside single quotes the shell expands nothing, so only the quote itself needs care: it closes
// the string, adds an escaped quote and reopens it. For example it's becomes 'it'\''s'.
std::string shellQuote(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The PostgreSQL server the tests of one process use. Under ctest a fixture test has started it
// and VELMORA_TEST_POSTGRES_STATE names its state directory; otherwise this process starts one
// with the same script on first use and stops it at exit.
class PostgresServer {
 public:
  // The local static is built on the first call, so a run that never asks for PostgreSQL starts no
  // server. If the constructor throws, the next call tries again.
  static PostgresServer& instance() {
    static PostgresServer server;
    return server;
  }

  // When this holds a reason, no port was loaded, so check it before using url() or admin().
  const std::optional<std::string>& unavailable() const { return unavailable_; }
  int port() const { return port_; }

  std::string url(const std::string& database) const {
    return "postgresql://velmora@127.0.0.1:" + std::to_string(port_) + "/" + database;
  }

  // Runs one fixed administrative statement on the server's maintenance database.
  void admin(const std::string& statement) const {
    PGconn* conn = PQconnectdb(url("postgres").c_str());
    if (PQstatus(conn) != CONNECTION_OK) {
      const std::string reason = PQerrorMessage(conn);
      PQfinish(conn);
      throw std::runtime_error("cannot reach the PostgreSQL test server: " + reason);
    }
    // Pass one statement per call: PQexec runs several in one string as a single transaction, and
    // PostgreSQL refuses CREATE DATABASE and DROP DATABASE inside one.
    PGresult* result = PQexec(conn, statement.c_str());
    const bool ok =
        PQresultStatus(result) == PGRES_COMMAND_OK || PQresultStatus(result) == PGRES_TUPLES_OK;
    // Copied before PQfinish, which frees the connection that owns the message.
    const std::string reason = PQerrorMessage(conn);
    PQclear(result);
    PQfinish(conn);
    if (!ok) throw std::runtime_error("PostgreSQL test server: " + reason);
  }

 private:
  // With the environment variable set, ownState_ stays empty, which tells the destructor that the
  // server belongs to someone else and must be left running.
  PostgresServer() {
    if (const char* state = std::getenv("VELMORA_TEST_POSTGRES_STATE"); state && *state) {
      load(state);
      return;
    }
    ownState_ = freshTempDir("velmora-pg-state-");
    const std::string command = std::string("bash ") + shellQuote(VELMORA_POSTGRES_FIXTURE) +
                                " start " + shellQuote(ownState_.string());
    if (std::system(command.c_str()) != 0) {
      throw std::runtime_error("the PostgreSQL test server did not start (see the output above)");
    }
    load(ownState_);
  }

  // The stop command is given the state directory, so it has to run before that directory is
  // deleted.
  ~PostgresServer() {
    if (ownState_.empty()) return;
    const std::string command = std::string("bash ") + shellQuote(VELMORA_POSTGRES_FIXTURE) +
                                " stop " + shellQuote(ownState_.string());
    [[maybe_unused]] const int status = std::system(command.c_str());
    std::filesystem::remove_all(ownState_);
  }

  // An "unavailable" file takes precedence over "port" and turns into a skip reason, whereas
  // having neither file is an error.
  void load(const std::filesystem::path& state) {
    if (std::filesystem::exists(state / "unavailable")) {
      unavailable_ = "PostgreSQL suite skipped: " + readFile(state / "unavailable");
      return;
    }
    if (!std::filesystem::exists(state / "port")) {
      throw std::runtime_error("the PostgreSQL test server is not running (no port in " +
                               state.string() + ")");
    }
    port_ = std::stoi(readFile(state / "port"));
  }

  std::filesystem::path ownState_;
  std::optional<std::string> unavailable_;
  int port_ = 0;
};

}  // namespace

// The function captures a copy of the pointer rather than this object, so clocks handed out
// earlier still see every later advance().
SteadyClock ManualClock::clock() const {
  return [nanos = nanos_] {
    return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(nanos->load()));
  };
}

// Reads the same counter as clock(), so both move together. The division drops the fraction:
// 1,999,999,999 nanoseconds read as 1 second.
std::function<std::int64_t()> ManualClock::wallClock() const {
  return [nanos = nanos_] { return nanos->load() / 1'000'000'000; };
}

void ManualClock::advance(std::chrono::milliseconds by) {
  nanos_->fetch_add(std::chrono::duration_cast<std::chrono::nanoseconds>(by).count());
}

std::string installationHash(int n) { return md5Hex("installation " + std::to_string(n)); }

// Works byte by byte, so a two-byte UTF-8 letter such as é becomes %C3%A9, and a space becomes %20
// rather than a plus sign.
std::string percentEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : text) {
    // A plain char may be negative, which would make the shift below index outside kHex.
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
        (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' || byte == '~') {
      out.push_back(c);
    } else {
      out.push_back('%');
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 0x0f]);
    }
  }
  return out;
}

std::string uploadBody(std::string_view name, std::string_view world, std::string_view hash,
                       std::string_view score, std::string_view tries,
                       std::optional<std::string_view> hash2) {
  // Without an explicit hash2 the digest covers the raw values, before percent-encoding: score 120
  // and tries 3 hash the text "120_3". A given hash2 is sent as it is, so a test can forge it.
  const std::string digest =
      hash2 ? std::string(*hash2) : md5Hex(std::string(score) + "_" + std::string(tries));
  return "name=" + percentEncode(name) + "&world=" + percentEncode(world) +
         "&hash=" + percentEncode(hash) + "&hash2=" + percentEncode(digest) +
         "&score=" + percentEncode(score) + "&try=" + percentEncode(tries);
}

StoreLocation::StoreLocation(Backend backend) : backend_(backend) {
  if (backend == Backend::Sqlite) {
    dir_ = freshTempDir("velmora-highscore-test-");
    return;
  }
  auto& server = PostgresServer::instance();
  if (server.unavailable()) {
    skipReason_ = server.unavailable();
    return;
  }
  static std::atomic<int> counter{0};
  // Only lower-case letters, digits and underscores, so the name can go into SQL unquoted.
  database_ = "highscore_test_" + std::to_string(getpid()) + "_" + std::to_string(counter++);
  server.admin("CREATE DATABASE " + database_);
  url_ = server.url(database_);
}

// Neither cleanup may throw out of a destructor, hence the error_code overload and the catch.
// FORCE ends sessions still connected, which would otherwise make the drop fail.
StoreLocation::~StoreLocation() {
  if (!dir_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  if (!database_.empty()) {
    try {
      PostgresServer::instance().admin("DROP DATABASE IF EXISTS " + database_ + " WITH (FORCE)");
    } catch (const std::exception&) {
      // The server's data directory goes away with it anyway.
    }
  }
}

// Does nothing for SQLite. The name filter spares the databases of other tests on the same server.
void StoreLocation::dropConnections() const {
  if (database_.empty()) return;
  PostgresServer::instance().admin(
      "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '" + database_ +
      "' AND pid <> pg_backend_pid()");
}

StoreOptions StoreLocation::options() const {
  StoreOptions options;
  options.dataDir = dir_;
  options.database = url_;
  options.connections = 4;
  return options;
}

std::unique_ptr<httplib::Client> loopbackClient(int port) {
  auto client = std::make_unique<httplib::Client>("127.0.0.1", port);
  // Targets arrive already percent-encoded; encoding them again could turn %20 into %2520.
  client->set_url_encode(false);
  client->set_keep_alive(true);
  client->set_tcp_nodelay(true);
  client->set_decompress(false);  // compressed replies are checked as sent
  client->set_connection_timeout(10, 0);
  client->set_read_timeout(30, 0);
  client->set_write_timeout(30, 0);
  return client;
}

Reply toReply(const httplib::Result& result) {
  Reply reply;
  // No response arrived at all, for instance because the connection failed, so the caller gets a
  // default Reply.
  if (!result) return reply;
  reply.status = result->status;
  reply.body = result->body;
  reply.contentType = result->get_header_value("Content-Type");
  reply.retryAfter = result->get_header_value("Retry-After");
  reply.headers = result->headers;
  return reply;
}

std::string Reply::header(const std::string& name) const {
  const auto found = headers.find(name);
  return found == headers.end() ? std::string() : found->second;
}

RawConnection::RawConnection(int port, const std::string& source) {
  // A peer that closes while we still send must not end the test process.
  ::signal(SIGPIPE, SIG_IGN);
  fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd_ < 0) return;
  if (!source.empty()) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, source.c_str(), &local.sin_addr);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
      ::close(fd_);
      fd_ = -1;
      return;
    }
  }
  sockaddr_in remote{};
  remote.sin_family = AF_INET;
  remote.sin_port = htons(static_cast<std::uint16_t>(port));
  ::inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
  // Bounds each blocked send to ten seconds. On Linux it limits connect as well, so it is set
  // first.
  timeval guard{10, 0};
  ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &guard, sizeof guard);
  const int one = 1;
  ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

RawConnection::~RawConnection() {
  if (fd_ >= 0) ::close(fd_);
}

void RawConnection::limitSendBuffer(int bytes) {
  ::setsockopt(fd_, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
}

// The kernel may take only part of the data, so the loop sends the rest. False can mean that some
// bytes have already gone out.
bool RawConnection::send(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

// A zero timeout makes this a check without waiting, and nothing is consumed. A closed connection
// also counts, since end of stream is readable.
bool RawConnection::peerHasSpoken() {
  pollfd fd{fd_, POLLIN, 0};
  return ::poll(&fd, 1, 0) > 0;
}

namespace {

// True when `text` holds a whole reply: its head and as much body as Content-Length says.
bool wholeReply(const std::string& text) {
  const auto end = text.find("\r\n\r\n");
  if (end == std::string::npos) return false;
  std::string head = text.substr(0, end);
  for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const auto length = head.find("content-length:");
  if (length == std::string::npos) return true;
  // 15 is the length of "content-length:", and stoul skips the space after it. With the head
  // ending at offset 40 and a length of 5, the reply is whole at 40 + 4 + 5 = 49 bytes.
  const std::size_t bytes = std::stoul(head.substr(length + 15));
  return text.size() >= end + 4 + bytes;
}

}  // namespace

// The guard covers the whole reply, not each read. On timeout or close it returns what has
// arrived, possibly a partial reply or nothing.
std::string RawConnection::readReply(std::chrono::milliseconds guard) {
  const auto until = std::chrono::steady_clock::now() + guard;
  std::string text = std::move(pending_);
  pending_.clear();
  char chunk[4096];
  while (!wholeReply(text)) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    // A negative timeout would make poll wait forever.
    if (left.count() <= 0) break;
    pollfd fd{fd_, POLLIN, 0};
    if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0) break;
    const ssize_t got = ::recv(fd_, chunk, sizeof chunk, 0);
    if (got <= 0) break;
    text.append(chunk, static_cast<std::size_t>(got));
  }
  return text;
}

// Data still arriving is read and discarded. A reset counts as closed just like an orderly end;
// running out of time gives false.
bool RawConnection::waitForClose(std::chrono::milliseconds guard) {
  const auto until = std::chrono::steady_clock::now() + guard;
  char chunk[4096];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd fd{fd_, POLLIN, 0};
    if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0) return false;
    const ssize_t got = ::recv(fd_, chunk, sizeof chunk, 0);
    if (got <= 0) return true;
  }
}

// In "HTTP/1.1 200" the code starts at offset 9 and ends at 12, hence the minimum size. Anything
// else yields 0.
int statusOf(std::string_view reply) {
  if (!reply.starts_with("HTTP/1.") || reply.size() < 12) return 0;
  return std::atoi(std::string(reply.substr(9, 3)).c_str());
}

// The caller's bind address, port, thread count and log are overwritten. Port 0 lets the system
// pick a free one, which bind() reports, so services can run side by side.
RunningService::RunningService(const StoreOptions& store, ServiceOptions options) {
  ::signal(SIGPIPE, SIG_IGN);
  options.bind = "127.0.0.1";
  options.port = 0;
  options.threads = 4;
  options.log = [log = log_](std::string_view line) {
    std::lock_guard lock(log->mutex);
    log->lines.emplace_back(line);
  };
  store_ = openStore(store);
  service_ = std::make_unique<Service>(std::move(options), store_);
  port_ = service_->bind();
  thread_ = std::thread([this] {
    service_->run();
    finished_ = true;
  });
  // stop() only takes effect once run() is serving, so wait for that before handing it out.
  while (!service_->running() && !finished_)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Join before throwing: the destructor does not run for a half-built object, and destroying a
  // joinable std::thread terminates the process.
  if (finished_) {
    thread_.join();
    throw std::runtime_error("the service stopped before serving");
  }
}

// The join waits for run() to return, so stop() has to come first, and the thread must be gone
// before the members it uses.
RunningService::~RunningService() {
  service_->stop();
  thread_.join();
}

// Each call opens its own client, so no connection is carried over between requests.
Reply RunningService::get(const std::string& target, const httplib::Headers& headers) const {
  return toReply(loopbackClient(port_)->Get(target.c_str(), headers));
}

Reply RunningService::post(const std::string& body, const std::string& path) const {
  return toReply(
      loopbackClient(port_)->Post(path.c_str(), body, "application/x-www-form-urlencoded"));
}

// Returns a copy made under the lock, because service threads may still be appending.
std::vector<std::string> RunningService::logLines() const {
  std::lock_guard lock(log_->mutex);
  return log_->lines;
}

}  // namespace velmora::highscore::testing
