#pragma once
// Peers on 127.0.0.1 for HTTP tests: a real cpp-httplib server that records every request as it
// arrived (raw target and body bytes), a listener that accepts connections and never answers, a
// listener that answers with bytes that are no HTTP, and a port on which nothing listens.

#include <atomic>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velmora::test {

// One request as the server received it.
struct ReceivedRequest {
  std::string method;       // "GET", "POST"
  std::string target;       // the request target exactly as sent: path and query
  std::string path;         // decoded path
  std::string body;         // raw body bytes
  std::string contentType;  // Content-Type header
  // Query and form values as the server decoded them, by name (one value per name: the first).
  std::map<std::string, std::string> params;
};

// What the server answers: status, body and content type.
struct CannedReply {
  int status = 200;
  std::string body;
  std::string contentType = "text/plain";
};

// A cpp-httplib server on 127.0.0.1 at a free port, running on its own thread until destroyed.
class LoopbackHttpServer {
 public:
  // Answers every request with what `answer` returns for it (default: 200 with an empty body).
  explicit LoopbackHttpServer(std::function<CannedReply(const ReceivedRequest&)> answer = {});
  ~LoopbackHttpServer();
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  // The port it listens on.
  int port() const { return port_; }
  // "http://127.0.0.1:<port>".
  std::string baseUrl() const;
  // Replaces the answering function.
  void setAnswer(std::function<CannedReply(const ReceivedRequest&)> answer);
  // Every request received so far, in order.
  std::vector<ReceivedRequest> received() const;
  // Number of requests received so far.
  std::size_t receivedCount() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  int port_ = 0;
};

// A TCP listener on 127.0.0.1 that lets connections in (through the kernel's backlog) and never
// reads or answers: a server that never replies.
class SilentServer {
 public:
  SilentServer();
  ~SilentServer();
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;
  // The port it listens on.
  int port() const { return port_; }
  // "http://127.0.0.1:<port>".
  std::string baseUrl() const;

 private:
  int fd_ = -1;
  int port_ = 0;
};

// A TCP server on 127.0.0.1 that answers each connection with fixed bytes and closes it.
class RawReplyServer {
 public:
  explicit RawReplyServer(std::string bytes);
  ~RawReplyServer();
  RawReplyServer(const RawReplyServer&) = delete;
  RawReplyServer& operator=(const RawReplyServer&) = delete;
  // "http://127.0.0.1:<port>".
  std::string baseUrl() const;

 private:
  int fd_ = -1;
  int port_ = 0;
  std::string bytes_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// A port on 127.0.0.1 on which nothing listens (connections are refused).
int refusedPort();

}  // namespace velmora::test
