#include "http_server.hpp"

#include <sys/resource.h>

#include <array>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "client_address.hpp"

namespace velmora::highscore {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;

namespace {

// Connections waiting to be accepted; a burst of new clients must not lose SYNs.
constexpr int kListenBacklog = 4096;
// After refusing a request whose body was not read, what is read and dropped before closing,
// so the client sees the reply rather than a reset; never the rest of a large body.
constexpr std::size_t kDrainBytes = 64 * 1024;
constexpr std::chrono::milliseconds kDrainTime{1'000};
// When accepting fails for want of file descriptors, how long to wait before the next try.
constexpr std::chrono::milliseconds kAcceptRetry{50};

// Lets the process hold as many sockets as the system allows it.
void raiseDescriptorLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
}

Response plainReply(int status, std::string text) {
  Response response;
  response.status = status;
  response.contentType = "text/plain; charset=utf-8";
  response.body = std::move(text);
  response.setHeader("Cache-Control", "no-store");
  response.setHeader("X-Content-Type-Options", "nosniff");
  return response;
}

}  // namespace

class Session;

struct HttpServer::State : std::enable_shared_from_this<HttpServer::State> {
  State(HttpLimits l, HttpHandler h, std::size_t workerCount)
      : limits(l), handler(std::move(h)), workers(workerCount == 0 ? 1 : workerCount) {}

  void accept();
  void admit(tcp::socket socket);
  void forget(Session* session, const std::string& key);
  void beginStop();

  HttpLimits limits;
  HttpHandler handler;
  asio::io_context io{1};
  tcp::acceptor acceptor{io};
  asio::steady_timer acceptRetry{io};
  asio::steady_timer grace{io};
  asio::thread_pool workers;
  std::unordered_map<std::string, std::size_t> perAddress;
  std::unordered_map<Session*, std::weak_ptr<Session>> sessions;
  bool stopping = false;
  std::atomic<bool> running{false};
};

// One connection: reads a request within its bounds, hands it to a worker, writes the reply,
// and waits for the next one while it is kept alive. Runs on the server's one I/O thread.
class Session : public std::enable_shared_from_this<Session> {
 public:
  enum class Phase { Idle, ReadingHead, ReadingBody, Handling, Writing, Closing };

  Session(std::shared_ptr<HttpServer::State> state, tcp::socket socket, std::string key)
      : state_(std::move(state)),
        socket_(std::move(socket)),
        buffer_(state_->limits.headerBytes + state_->limits.bodyBytes + 1024),
        timer_(socket_.get_executor()),
        key_(std::move(key)) {}

  const std::string& key() const { return key_; }
  Phase phase() const { return phase_; }

  void start() { waitForRequest(); }

  void close() {
    if (closed_) return;
    closed_ = true;
    phase_ = Phase::Closing;
    timer_.cancel();
    beast::error_code ignored;
    socket_.close(ignored);
    state_->forget(this, key_);
  }

 private:
  // Closes the connection when `after` passes before the phase it guards is over.
  void arm(std::chrono::milliseconds after) {
    timer_.expires_after(after);
    timer_.async_wait([self = shared_from_this(), generation = ++timerGeneration_](
                          beast::error_code error) {
      if (error || generation != self->timerGeneration_) return;
      self->close();
    });
  }

  void waitForRequest() {
    if (closed_) return;
    phase_ = Phase::Idle;
    if (state_->stopping) return close();
    request_ = Request{};  // an error before the next head is known must not log the last one
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(state_->limits.headerBytes));
    parser_->body_limit(state_->limits.bodyBytes);
    if (buffer_.size() > 0) return beginRequest();
    // An idle connection holds no more than its socket and its buffer until its first byte.
    arm(state_->limits.idleTime);
    socket_.async_wait(tcp::socket::wait_read, [self = shared_from_this()](beast::error_code error) {
      if (self->closed_) return;
      if (error) return self->close();
      self->beginRequest();
    });
  }

  void beginRequest() {
    phase_ = Phase::ReadingHead;
    // The whole request must be in within this time of its first byte, however it trickles.
    arm(state_->limits.requestTime);
    bhttp::async_read_header(socket_, buffer_, *parser_,
                             [self = shared_from_this()](beast::error_code error, std::size_t) {
                               self->onHead(error);
                             });
  }

  void onHead(beast::error_code error) {
    if (closed_) return;
    if (error) return onReadError(error);
    const auto& head = parser_->get();
    request_ = Request{};
    request_.method = std::string(head.method_string());
    request_.target = std::string(head.target());
    const auto question = request_.target.find('?');
    request_.path = request_.target.substr(0, question);
    if (question != std::string::npos) {
      request_.params = parseQuery(std::string_view(request_.target).substr(question + 1))
                            .value_or(std::vector<std::pair<std::string, std::string>>{});
    }
    for (const auto& field : head) {
      request_.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
    }
    beast::error_code ignored;
    const auto peer = socket_.remote_endpoint(ignored);
    request_.peer = ignored ? std::string() : peer.address().to_string();
    keepAlive_ = head.keep_alive();
    headOnly_ = head.method() == bhttp::verb::head;

    if (!state_->handler.screen) return afterScreen(std::nullopt);
    if (!state_->handler.screenWaits) return afterScreen(state_->handler.screen(request_));
    phase_ = Phase::Handling;
    asio::post(state_->workers, [self = shared_from_this()]() mutable {
      std::optional<Response> refusal;
      try {
        refusal = self->state_->handler.screen(self->request_);
      } catch (...) {
        refusal = plainReply(503, "service unavailable\n");
      }
      auto& io = self->state_->io;
      asio::post(io, [self = std::move(self), refusal = std::move(refusal)]() mutable {
        if (!self->closed_) self->afterScreen(std::move(refusal));
      });
    });
  }

  // Goes on with a request whose head has been screened: refused before its body is read, or
  // its body read within the bounds.
  void afterScreen(std::optional<Response> refusal) {
    if (refusal) return respond(std::move(*refusal), !parser_->is_done());
    if (parser_->is_done()) return dispatch();
    phase_ = Phase::ReadingBody;
    const auto& head = parser_->get();
    if (beast::iequals(head[bhttp::field::expect], "100-continue")) {
      auto interim = std::make_shared<bhttp::response<bhttp::empty_body>>(bhttp::status::continue_,
                                                                          head.version());
      bhttp::async_write(socket_, *interim,
                         [self = shared_from_this(), interim](beast::error_code e, std::size_t) {
                           if (self->closed_) return;
                           if (e) return self->close();
                           self->readBody();
                         });
      return;
    }
    readBody();
  }

  void readBody() {
    bhttp::async_read(socket_, buffer_, *parser_,
                      [self = shared_from_this()](beast::error_code error, std::size_t) {
                        if (self->closed_) return;
                        if (error) return self->onReadError(error);
                        self->dispatch();
                      });
  }

  void onReadError(beast::error_code error) {
    if (error == bhttp::error::body_limit) {
      return respond(plainReply(413, "request body too large\n"), true);
    }
    if (error == bhttp::error::header_limit) {
      return respond(plainReply(431, "request header too large\n"), true);
    }
    const bool malformed =
        error.category() == bhttp::make_error_code(bhttp::error::bad_target).category() &&
        error != bhttp::error::end_of_stream && error != bhttp::error::partial_message &&
        error != bhttp::error::buffer_overflow;
    // Otherwise the client went away, the deadline closed the socket, or it sent more than the
    // buffer may hold without finishing a header: nothing worth answering.
    if (!malformed) return close();
    respond(plainReply(400, "bad request\n"), true);
  }

  void dispatch() {
    phase_ = Phase::Handling;
    timer_.cancel();
    ++timerGeneration_;
    request_.body = std::move(parser_->get().body());
    asio::post(state_->workers, [self = shared_from_this()]() mutable {
      Response response;
      try {
        response = self->state_->handler.handle(self->request_);
      } catch (...) {
        response = plainReply(500, "internal error\n");
      }
      auto& io = self->state_->io;
      asio::post(io, [self = std::move(self), response = std::move(response)]() mutable {
        self->respond(std::move(response), false);
      });
    });
  }

  void respond(Response response, bool closeAfter) {
    if (closed_) return;
    phase_ = Phase::Writing;
    const bool keep = keepAlive_ && !closeAfter && !state_->stopping;
    auto reply = std::make_shared<bhttp::response<bhttp::string_body>>(
        static_cast<bhttp::status>(response.status), parser_ ? parser_->get().version() : 11);
    for (auto& [name, value] : response.headers) reply->set(name, value);
    if (!response.contentType.empty()) reply->set(bhttp::field::content_type, response.contentType);
    const std::size_t bytes = response.body.size();
    reply->body() = std::move(response.body);
    reply->keep_alive(keep);
    reply->prepare_payload();
    if (headOnly_ || response.status == 304 || response.status == 204) {
      reply->body().clear();
      if (response.status == 204) reply->erase(bhttp::field::content_length);
    }
    if (state_->handler.access) {
      state_->handler.access(request_.method.empty() ? "-" : request_.method,
                             request_.path.empty() ? "-" : request_.path, response.status, bytes);
    }
    arm(state_->limits.writeTime);
    bhttp::async_write(socket_, *reply,
                       [self = shared_from_this(), reply, keep, closeAfter](beast::error_code error,
                                                                            std::size_t) {
                         if (self->closed_) return;
                         if (error) return self->close();
                         if (keep) return self->waitForRequest();
                         self->linger(closeAfter);
                       });
  }

  // Ends the connection after the last reply. When a request was refused unread, a little of
  // what the client still sends is read and dropped so the reply reaches it before the close.
  void linger(bool unread) {
    phase_ = Phase::Closing;
    beast::error_code ignored;
    socket_.shutdown(tcp::socket::shutdown_send, ignored);
    if (!unread) return close();
    arm(kDrainTime);
    drain();
  }

  void drain() {
    socket_.async_read_some(asio::buffer(scratch_),
                            [self = shared_from_this()](beast::error_code error, std::size_t n) {
                              if (self->closed_) return;
                              self->drained_ += n;
                              if (error || self->drained_ >= kDrainBytes) return self->close();
                              self->drain();
                            });
  }

  std::shared_ptr<HttpServer::State> state_;
  tcp::socket socket_;
  beast::flat_buffer buffer_;
  std::optional<bhttp::request_parser<bhttp::string_body>> parser_;
  asio::steady_timer timer_;
  std::uint64_t timerGeneration_ = 0;
  std::string key_;
  Request request_;
  Phase phase_ = Phase::Idle;
  bool keepAlive_ = false;
  bool headOnly_ = false;
  bool closed_ = false;
  std::size_t drained_ = 0;
  std::array<char, 4096> scratch_{};
};

void HttpServer::State::accept() {
  acceptor.async_accept([self = shared_from_this()](beast::error_code error, tcp::socket socket) {
    if (self->stopping || !self->acceptor.is_open()) return;
    if (error) {
      // Out of descriptors or a connection reset before it was taken: try again shortly.
      self->acceptRetry.expires_after(kAcceptRetry);
      self->acceptRetry.async_wait([self](beast::error_code e) {
        if (!e) self->accept();
      });
      return;
    }
    self->admit(std::move(socket));
    self->accept();
  });
}

void HttpServer::State::admit(tcp::socket socket) {
  beast::error_code error;
  const auto peer = socket.remote_endpoint(error);
  if (error || sessions.size() >= limits.connections) return;  // the socket closes as it goes
  std::string key = addressKey(peer.address().to_string());
  std::size_t& count = perAddress[key];
  if (limits.connectionsPerAddress != 0 && count >= limits.connectionsPerAddress) {
    if (count == 0) perAddress.erase(key);
    return;
  }
  ++count;
  socket.set_option(tcp::no_delay(true), error);
  auto session = std::make_shared<Session>(shared_from_this(), std::move(socket), std::move(key));
  sessions.emplace(session.get(), session);
  session->start();
}

void HttpServer::State::forget(Session* session, const std::string& key) {
  sessions.erase(session);
  if (auto found = perAddress.find(key); found != perAddress.end() && --found->second == 0) {
    perAddress.erase(found);
  }
  if (stopping && sessions.empty()) grace.cancel();
}

void HttpServer::State::beginStop() {
  if (stopping) return;
  stopping = true;
  beast::error_code ignored;
  acceptor.close(ignored);
  acceptRetry.cancel();
  // Idle connections and requests still arriving go at once; a request whose body is being read,
  // handled or answered may finish within the grace time.
  std::vector<std::shared_ptr<Session>> open;
  for (auto& [pointer, weak] : sessions) {
    if (auto session = weak.lock()) open.push_back(std::move(session));
  }
  for (auto& session : open) {
    if (session->phase() == Session::Phase::Idle ||
        session->phase() == Session::Phase::ReadingHead) {
      session->close();
    }
  }
  if (sessions.empty()) return;
  grace.expires_after(limits.stopGrace);
  grace.async_wait([self = shared_from_this()](beast::error_code) {
    std::vector<std::shared_ptr<Session>> left;
    for (auto& [pointer, weak] : self->sessions) {
      if (auto session = weak.lock()) left.push_back(std::move(session));
    }
    for (auto& session : left) session->close();
  });
}

HttpServer::HttpServer(HttpLimits limits, HttpHandler handler, std::size_t workers)
    : state_(std::make_shared<State>(limits, std::move(handler), workers)) {}

HttpServer::~HttpServer() {
  stop();
  state_->workers.join();
  // Runs what is left (the stop itself, replies of workers that finished after the last
  // connection closed), so nothing queued keeps the state alive.
  state_->io.restart();
  state_->io.run();
}

int HttpServer::bind(const std::string& address, int port) {
  raiseDescriptorLimit();
  beast::error_code error;
  const auto ip = asio::ip::make_address(address, error);
  if (error) throw std::runtime_error("not an address: " + address);
  const tcp::endpoint endpoint(ip, static_cast<unsigned short>(port));
  auto& acceptor = state_->acceptor;
  acceptor.open(endpoint.protocol(), error);
  if (!error) acceptor.set_option(asio::socket_base::reuse_address(true), error);
  if (!error) acceptor.bind(endpoint, error);
  if (!error) acceptor.listen(kListenBacklog, error);
  if (error) throw std::runtime_error("cannot listen on " + address + ": " + error.message());
  return acceptor.local_endpoint().port();
}

bool HttpServer::run() {
  if (!state_->acceptor.is_open()) return false;
  state_->accept();
  state_->running = true;
  state_->io.run();
  state_->running = false;
  return true;
}

void HttpServer::stop() {
  asio::post(state_->io, [state = state_] { state->beginStop(); });
}

bool HttpServer::running() const { return state_->running; }

}  // namespace velmora::highscore
