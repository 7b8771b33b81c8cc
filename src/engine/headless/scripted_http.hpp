#pragma once
// The HTTP double for tests: canned replies chosen by URL pattern, every request recorded, replies
// that arrive after a chosen number of frames or never.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/runtime/backends.hpp"

namespace velmora::engine {

// Scripted HTTP backend. A request is answered by the most recently added rule whose pattern is
// a substring of its URL (and whose method matches, when the rule names one); a request no rule
// matches fails as a network error.
class ScriptedHttp final : public HttpBackend {
 public:
  // A canned outcome for matching requests.
  struct Rule {
    // Substring of the URL that selects the rule ("" matches every request).
    std::string urlContains;
    // Only requests of this method, when set.
    std::optional<HttpRequest::Method> method;
    // The reply handed back.
    platform::HttpResponse response;
    // Polls (frames) after sending until the reply is in; 1 = the next frame.
    int polls = 1;
    // The request stays in flight for ever.
    bool never = false;
    // The rule is used up by the first request it answers.
    bool once = false;
  };

  // Adds a rule (it takes precedence over earlier ones).
  void add(Rule rule);
  // Answers matching requests with status and body after `polls` frames.
  void reply(std::string urlContains, std::string body, long status = 200, int polls = 1);
  // Fails matching requests as a network error with the given text.
  void failNetwork(std::string urlContains, std::string error = "connection refused",
                   int polls = 1);
  // Leaves matching requests in flight for ever.
  void neverAnswer(std::string urlContains);
  // Removes every rule (requests in flight keep theirs).
  void clearRules();

  // Every request sent, in order.
  const std::vector<HttpRequest>& requests() const { return requests_; }
  // Forgets the recorded requests.
  void clearRequests() { requests_.clear(); }
  // Requests still in flight.
  std::size_t inFlight() const { return pending_.size(); }
  // Number of polls so far.
  std::uint64_t pollCount() const { return polls_; }

  std::uint64_t send(const HttpRequest& request) override;
  void poll() override;
  std::optional<platform::HttpResponse> take(std::uint64_t id) override;
  bool finished(std::uint64_t id) const override;

 private:
  struct Pending {
    platform::HttpResponse response;
    std::uint64_t readyAtPoll = 0;
    bool never = false;
  };

  std::vector<Rule> rules_;
  std::vector<HttpRequest> requests_;
  std::map<std::uint64_t, Pending> pending_;
  std::map<std::uint64_t, platform::HttpResponse> done_;
  std::uint64_t nextId_ = 1;
  std::uint64_t polls_ = 0;
};

}  // namespace velmora::engine
