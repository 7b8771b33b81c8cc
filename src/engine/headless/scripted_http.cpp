/*
 * Answers requests from a list of rules instead of a network. send picks a rule and files its
 * reply under a new id, poll moves replies that are due from pending to done, and take hands a
 * finished reply over once. The number of polls is the only clock.
 */
#include "engine/headless/scripted_http.hpp"

#include <utility>

namespace velmora::engine {

void ScriptedHttp::add(Rule rule) { rules_.push_back(std::move(rule)); }

void ScriptedHttp::reply(std::string urlContains, std::string body, long status, int polls) {
  Rule rule;
  rule.urlContains = std::move(urlContains);
  rule.response.status = status;
  rule.response.body = std::move(body);
  if (status >= 400) rule.response.error = "HTTP error " + std::to_string(status);
  rule.polls = polls;
  add(std::move(rule));
}

void ScriptedHttp::failNetwork(std::string urlContains, std::string error, int polls) {
  Rule rule;
  rule.urlContains = std::move(urlContains);
  rule.response.networkError = true;
  rule.response.error = std::move(error);
  rule.polls = polls;
  add(std::move(rule));
}

void ScriptedHttp::neverAnswer(std::string urlContains) {
  Rule rule;
  rule.urlContains = std::move(urlContains);
  rule.never = true;
  add(std::move(rule));
}

void ScriptedHttp::clearRules() { rules_.clear(); }

std::uint64_t ScriptedHttp::send(const HttpRequest& request) {
  requests_.push_back(request);
  const std::uint64_t id = nextId_++;
  Pending pending;
  // The answer when no rule matches: a network error naming the URL, delivered at the next poll.
  pending.response.networkError = true;
  pending.response.error = "no scripted reply for " + request.url;
  pending.readyAtPoll = polls_ + 1;
  // Searched from the newest rule back, so a rule added later overrides an earlier one that
  // matches the same request.
  for (auto it = rules_.rbegin(); it != rules_.rend(); ++it) {
    if (request.url.find(it->urlContains) == std::string::npos) continue;
    if (it->method && *it->method != request.method) continue;
    pending.response = it->response;
    // With polls of 2, a request sent at poll count 5 is ready at 7; with 0 or less it is finished
    // before send returns.
    pending.readyAtPoll = polls_ + static_cast<std::uint64_t>(it->polls < 0 ? 0 : it->polls);
    pending.never = it->never;
    // base() of the following reverse iterator points at this same rule. The reply was copied out
    // above, and the loop must end here because the erase invalidates the iterator.
    if (it->once) rules_.erase(std::next(it).base());
    break;
  }
  if (!pending.never && pending.readyAtPoll <= polls_)
    done_.emplace(id, std::move(pending.response));
  else
    pending_.emplace(id, std::move(pending));
  return id;
}

void ScriptedHttp::poll() {
  ++polls_;
  for (auto it = pending_.begin(); it != pending_.end();) {
    if (!it->second.never && it->second.readyAtPoll <= polls_) {
      done_.emplace(it->first, std::move(it->second.response));
      it = pending_.erase(it);
    } else {
      ++it;
    }
  }
}

std::optional<platform::HttpResponse> ScriptedHttp::take(std::uint64_t id) {
  auto it = done_.find(id);
  // An id still pending and an id already taken both give nullopt; finished tells whether a reply
  // is there to take.
  if (it == done_.end()) return std::nullopt;
  platform::HttpResponse response = std::move(it->second);
  done_.erase(it);
  return response;
}

bool ScriptedHttp::finished(std::uint64_t id) const { return done_.count(id) != 0; }

}  // namespace velmora::engine
