// The game's HTTP calls (platform/http.hpp) on top of the runtime's HTTP
// backend: a call sends at once; awaiting it suspends the task until the
// backend has the reply, and the runtime resumes the task in the task phase of
// a later frame.
#include <utility>

#include "engine/runtime/runtime.hpp"
#include "engine/runtime/tasks.hpp"
#include "platform/http.hpp"

namespace velmora::platform {

namespace {

engine::HttpBackend *backend() {
  engine::Runtime *rt = engine::Runtime::current();
  return rt ? rt->backends().http.get() : nullptr;
}

// Id of a request that could not be sent because there is no backend.
constexpr std::uint64_t kNotSent = 0;

HttpCall start(engine::HttpRequest request) {
  engine::HttpBackend *http = backend();
  if (!http)
    return HttpCall(kNotSent);
  return HttpCall(http->send(request));
}

} // namespace

bool HttpCall::await_ready() const noexcept {
  // Without a runtime nobody would resume the task: carry on at once with the
  // failure.
  return engine::Runtime::current() == nullptr;
}

void HttpCall::await_suspend(coro::coroutine_handle<> handle) const {
  const std::uint64_t id = id_;
  engine::suspendUntil(handle, [id] {
    engine::HttpBackend *http = backend();
    return id == kNotSent || !http || http->finished(id);
  });
}

HttpResponse HttpCall::await_resume() const {
  if (engine::HttpBackend *http = backend(); http && id_ != kNotSent) {
    if (auto reply = http->take(id_))
      return std::move(*reply);
  }
  HttpResponse failed;
  failed.networkError = true;
  failed.error = "no HTTP client: the request was not sent";
  return failed;
}

namespace http {

HttpCall get(std::string url) {
  engine::HttpRequest request;
  request.method = engine::HttpRequest::Method::Get;
  request.url = std::move(url);
  return start(std::move(request));
}

HttpCall postForm(std::string url, HttpForm fields) {
  engine::HttpRequest request;
  request.method = engine::HttpRequest::Method::Post;
  request.url = std::move(url);
  request.form = std::move(fields);
  return start(std::move(request));
}

} // namespace http

} // namespace velmora::platform
