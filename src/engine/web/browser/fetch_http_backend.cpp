/*
 * Runs HTTP requests through emscripten_fetch and holds each reply until the caller collects it.
 * send files a Request in inFlight_ under a new id, and the fetch callback builds the response and
 * passes it to complete, which moves the id over to done_. finished and take look only at done_,
 * so callers keep the id and ask again later. The connect timeout is checked in poll, while the
 * total timeout is left to the fetch itself.
 */
#include "engine/web/browser/fetch_http_backend.hpp"

#include <emscripten/fetch.h>

#include <cstring>

#include "platform/log.hpp"
#include "platform/text.hpp"

namespace velmora::engine {

// Held by unique_ptr so that its address stays fixed when the map rehashes: the fetch keeps a raw
// pointer to it as userData and reads the POST bytes from body.
struct FetchHttpBackend::Request {
  FetchHttpBackend* owner = nullptr;
  std::uint64_t id = 0;
  std::string url, body;
  std::chrono::steady_clock::time_point started;
  emscripten_fetch_t* fetch = nullptr;
};

namespace {

// Name and value alternate, and the null pointer ends the list.
constexpr const char* kFormHeaders[] = {"Content-Type", "application/x-www-form-urlencoded",
                                        nullptr};

// A field named "a b" with value "1&2" becomes "a%20b=1%262", so separators inside values cannot
// split a field. Testing out for emptiness is enough to place '&', as even a field with an empty
// name adds "=".
std::string encodeForm(const platform::HttpForm& fields) {
  std::string out;
  for (const auto& [name, value] : fields) {
    if (!out.empty()) out += '&';
    out += platform::text::percentEncode(name) + "=" + platform::text::percentEncode(value);
  }
  return out;
}

}  // namespace

FetchHttpBackend::FetchHttpBackend(HttpLimits limits) : limits_(limits) {}

FetchHttpBackend::~FetchHttpBackend() {
  // Aborted requests report nothing more.
  for (auto& [id, request] : inFlight_)
    if (request->fetch) emscripten_fetch_close(request->fetch);
}

std::uint64_t FetchHttpBackend::send(const HttpRequest& request) {
  // Ids start at 1 and count up, so 0 is not handed out.
  const std::uint64_t id = nextId_++;
  auto r = std::make_unique<Request>();
  r->owner = this;
  r->id = id;
  r->url = request.url;
  r->started = std::chrono::steady_clock::now();

  emscripten_fetch_attr_t attr;
  emscripten_fetch_attr_init(&attr);
  // The whole body is gathered in memory before the success callback, so maxBodyBytes limits the
  // copy in the response, not the download.
  attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
  attr.timeoutMSecs = static_cast<unsigned>(limits_.totalTimeout.count());
  attr.userData = r.get();
  // Serves success and failure alike, telling them apart by status. It captures nothing, as a C
  // callback requires, and finds its backend through userData.
  auto finish = [](emscripten_fetch_t* fetch) {
    auto* req = static_cast<Request*>(fetch->userData);
    FetchHttpBackend* owner = req->owner;
    const std::size_t cap = owner->limits_.maxBodyBytes;
    platform::HttpResponse response;
    response.status = fetch->status;
    if (fetch->status == 0) {
      // No reply: refused, unreachable, timed out, or blocked by the browser.
      response.networkError = true;
      response.error = std::string("no reply from ") + req->url +
                       (fetch->statusText[0] ? std::string(": ") + fetch->statusText : "");
    } else {
      const std::size_t bytes = static_cast<std::size_t>(fetch->numBytes);
      // The body is copied because closing the fetch frees its data. With a cap of 1000, a reply
      // of 1500 bytes keeps its first 1000.
      response.body.assign(fetch->data, bytes < cap ? bytes : cap);
      if (bytes > cap)
        platform::log("HTTP reply from " + req->url + " cut at " + std::to_string(cap) + " bytes");
      // An error status such as 404 still counts as a reply: the body is kept and networkError is
      // not set here.
      if (fetch->status >= 400) response.error = "HTTP error " + std::to_string(fetch->status);
    }
    // The order matters: the response is complete before the fetch is closed, and complete comes
    // last because it destroys the Request behind req.
    req->fetch = nullptr;
    emscripten_fetch_close(fetch);
    owner->complete(req->id, std::move(response));
  };
  attr.onsuccess = finish;
  attr.onerror = finish;
  if (request.method == HttpRequest::Method::Post) {
    std::strcpy(attr.requestMethod, "POST");
    r->body = encodeForm(request.form);
    attr.requestData = r->body.data();
    attr.requestDataSize = r->body.size();
    attr.requestHeaders = kFormHeaders;
  } else {
    std::strcpy(attr.requestMethod, "GET");
  }
  // The move into the map empties r, so the plain pointer is taken first.
  Request* raw = r.get();
  inFlight_.emplace(id, std::move(r));
  raw->fetch = emscripten_fetch(&attr, raw->url.c_str());
  if (!raw->fetch && inFlight_.count(id)) {
    inFlight_.erase(id);
    platform::HttpResponse failed;
    // A request that could not start still gets an id and a reply, so the caller learns of the
    // failure through take, as with other network errors.
    failed.networkError = true;
    failed.error = "could not start the HTTP request for " + request.url;
    done_.emplace(id, std::move(failed));
  }
  return id;
}

void FetchHttpBackend::complete(std::uint64_t id, platform::HttpResponse response) {
  // The reply is stored before the erase, which frees the Request.
  done_.insert_or_assign(id, std::move(response));
  inFlight_.erase(id);
}

void FetchHttpBackend::poll() {
  const auto now = std::chrono::steady_clock::now();
  for (auto it = inFlight_.begin(); it != inFlight_.end();) {
    Request& r = *it->second;
    // Headers not yet in after the connect timeout: the peer is not answering.
    const bool noHeaders = r.fetch && r.fetch->readyState < 2;
    if (noHeaders && now - r.started > limits_.connectTimeout) {
      emscripten_fetch_close(r.fetch);
      platform::HttpResponse failed;
      failed.networkError = true;
      failed.error = "no reply from " + r.url + " within " +
                     std::to_string(limits_.connectTimeout.count()) + " ms";
      done_.insert_or_assign(it->first, std::move(failed));
      it = inFlight_.erase(it);
    } else {
      ++it;
    }
  }
}

// Hands a reply out once. An empty result means the request is still running, the id is unknown or
// the reply was already taken.
std::optional<platform::HttpResponse> FetchHttpBackend::take(std::uint64_t id) {
  auto it = done_.find(id);
  if (it == done_.end()) return std::nullopt;
  platform::HttpResponse response = std::move(it->second);
  done_.erase(it);
  return response;
}

// Turns false again once take has removed the reply.
bool FetchHttpBackend::finished(std::uint64_t id) const { return done_.count(id) != 0; }

}  // namespace velmora::engine
