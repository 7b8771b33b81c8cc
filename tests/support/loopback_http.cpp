#include "support/loopback_http.hpp"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <utility>

namespace velmora::test {

namespace {

// A listening TCP socket on 127.0.0.1 at a free port; returns the descriptor and sets port.
int listenLoopback(int& port, int backlog) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel choose a free port, which getsockname then reads back.
  address.sin_port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd, backlog) != 0) {
    ::close(fd);
    throw std::runtime_error("bind/listen on 127.0.0.1 failed");
  }
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  port = ntohs(address.sin_port);
  return fd;
}

std::string loopbackUrl(int port) { return "http://127.0.0.1:" + std::to_string(port); }

}  // namespace

struct LoopbackHttpServer::Impl {
  httplib::Server server;
  std::thread thread;
  mutable std::mutex mutex;
  std::vector<ReceivedRequest> received;
  std::function<CannedReply(const ReceivedRequest&)> answer;

  void handle(const httplib::Request& request, httplib::Response& response) {
    ReceivedRequest r;
    r.method = request.method;
    r.target = request.target;
    r.path = request.path;
    r.body = request.body;
    r.contentType = request.get_header_value("Content-Type");
    // emplace leaves an existing key alone, so for a=1&a=2 the map holds a = 1.
    for (const auto& [name, value] : request.params) r.params.emplace(name, value);
    std::function<CannedReply(const ReceivedRequest&)> reply;
    {
      // The request is recorded before the reply is made, so a client that has its reply finds its
      // request in received(). The function is copied here and called after the lock is released,
      // so it may call received() or setAnswer() without a deadlock.
      std::lock_guard lock(mutex);
      received.push_back(r);
      reply = answer;
    }
    const CannedReply canned = reply ? reply(r) : CannedReply{};
    response.status = canned.status;
    response.set_content(canned.body, canned.contentType.c_str());
  }
};

LoopbackHttpServer::LoopbackHttpServer(std::function<CannedReply(const ReceivedRequest&)> answer)
    : impl_(std::make_unique<Impl>()) {
  // No lock is needed yet: the server thread starts at the end of this constructor.
  impl_->answer = std::move(answer);
  auto handler = [this](const httplib::Request& q, httplib::Response& a) { impl_->handle(q, a); };
  // One request per connection: a client keeping its connection open would otherwise hold the
  // server's shutdown for the keep-alive timeout.
  impl_->server.set_keep_alive_max_count(1);
  // A client that connected but never sent its request holds the shutdown this long at most.
  impl_->server.set_read_timeout(1, 0);
  impl_->server.Get(".*", handler);
  impl_->server.Post(".*", handler);
  port_ = impl_->server.bind_to_any_port("127.0.0.1");
  // This throws before the thread exists, so nothing is left running that would need a join.
  if (port_ <= 0) throw std::runtime_error("cpp-httplib could not bind 127.0.0.1");
  // Bound and listening already: connections made before the loop runs wait in the backlog.
  impl_->thread = std::thread([this] { impl_->server.listen_after_bind(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
  // stop() ends the listening loop; without it the join would wait for good.
  impl_->server.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

std::string LoopbackHttpServer::baseUrl() const { return loopbackUrl(port_); }

void LoopbackHttpServer::setAnswer(std::function<CannedReply(const ReceivedRequest&)> answer) {
  std::lock_guard lock(impl_->mutex);
  impl_->answer = std::move(answer);
}

std::vector<ReceivedRequest> LoopbackHttpServer::received() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->received;
}

std::size_t LoopbackHttpServer::receivedCount() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->received.size();
}

SilentServer::SilentServer() { fd_ = listenLoopback(port_, 16); }

SilentServer::~SilentServer() {
  if (fd_ >= 0) ::close(fd_);
}

std::string SilentServer::baseUrl() const { return loopbackUrl(port_); }

RawReplyServer::RawReplyServer(std::string bytes) : bytes_(std::move(bytes)) {
  // The thread polls fd_, so the socket must be listening before the thread starts.
  fd_ = listenLoopback(port_, 16);
  thread_ = std::thread([this] {
    for (;;) {
      pollfd waiting{fd_, POLLIN, 0};
      // The 50 ms timeout is what lets the loop notice stop_ when nobody connects.
      if (::poll(&waiting, 1, 50) < 0 || stop_) return;
      if (!(waiting.revents & POLLIN)) continue;
      const int client = ::accept(fd_, nullptr, nullptr);
      if (client < 0) return;
      // Read what the client sent (one request fits) before answering.
      char buffer[4096];
      pollfd incoming{client, POLLIN, 0};
      // A client that sends nothing gets the bytes anyway after one second.
      if (::poll(&incoming, 1, 1000) > 0) (void)::recv(client, buffer, sizeof buffer, 0);
      (void)::send(client, bytes_.data(), bytes_.size(), MSG_NOSIGNAL);
      ::close(client);
    }
  });
}

RawReplyServer::~RawReplyServer() {
  // The flag comes first so the join can finish, and the socket is closed last because the thread
  // still polls it.
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  ::close(fd_);
}

std::string RawReplyServer::baseUrl() const { return loopbackUrl(port_); }

int refusedPort() {
  int port = 0;
  // Binding finds a port that is free at this moment; closing the listener leaves nothing there to
  // accept.
  const int fd = listenLoopback(port, 1);
  ::close(fd);
  return port;
}

}  // namespace velmora::test
