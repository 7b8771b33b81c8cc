/*
 * Runs HTTP requests through one libcurl multi handle without blocking the caller. A request
 * becomes a heap-allocated transfer in the in-flight map; poll drives the transfers, turns
 * finished ones into replies and moves them to the done map, where they wait until taken. Requests
 * that cannot be started go straight to the done map as network errors, so callers handle both
 * kinds by id in the same way. The multi handle is created by the first send.
 */
#include "engine/net/curl_http_backend.hpp"

#include <curl/curl.h>

#include <mutex>
#include <utility>

#include "platform/log.hpp"

namespace velmora::engine {

namespace {

void initCurlOnce() {
  // Global setup belongs to the process, so the flag is shared by all instances of the backend.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

CURLM* asMulti(void* p) { return static_cast<CURLM*>(p); }

}  // namespace

// State of one request. libcurl keeps raw pointers to this object, its error buffer and its header
// list, so it must stay at one address while the transfer runs; the map moves only the owning
// pointer.
struct CurlHttpBackend::Transfer {
  std::uint64_t id = 0;
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  std::string url;
  std::string body;
  std::size_t cap = 0;
  bool cut = false;
  char errorText[CURL_ERROR_SIZE] = {};

  ~Transfer() {
    // The easy handle goes first because it still refers to the header list.
    if (easy) curl_easy_cleanup(easy);
    if (headers) curl_slist_free_all(headers);
  }

  // Keeps at most `cap` bytes of the body; the first byte past it stops the transfer.
  static std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* self = static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    // The body never grows past the cap, so this cannot wrap. With a cap of 10 and 8 bytes stored,
    // a chunk of 5 adds 2 and stops the transfer, while a chunk of 2 fills the cap exactly and is
    // not a cut.
    const std::size_t room = self->cap - self->body.size();
    if (bytes > room) {
      self->body.append(data, room);
      self->cut = true;
      return 0;  // anything but `bytes` aborts the transfer
    }
    self->body.append(data, bytes);
    return bytes;
  }
};

CurlHttpBackend::CurlHttpBackend(HttpLimits limits) : limits_(limits) {}

void CurlHttpBackend::start() {
  // libcurl starts its TLS library (its tables, the system's configuration) here: a game that
  // never reaches the service does not carry that in its memory.
  if (multi_) return;
  // If creating the multi handle fails, the pointer stays null and the next send tries again.
  initCurlOnce();
  multi_ = curl_multi_init();
}

CurlHttpBackend::~CurlHttpBackend() {
  // Transfers are detached from the multi handle before clearing the map destroys their easy
  // handles, and the multi handle itself goes last.
  for (auto& [id, transfer] : inFlight_) curl_multi_remove_handle(asMulti(multi_), transfer->easy);
  inFlight_.clear();
  if (multi_) curl_multi_cleanup(asMulti(multi_));
}

std::string CurlHttpBackend::encodeForm(const platform::HttpForm& fields) {
  std::string out;
  for (const auto& [name, value] : fields) {
    // After the first field the output holds at least its equals sign, so the separator is added
    // even if that name was empty. Fields a = "x y" and b = "" give a=x%20y&b=.
    if (!out.empty()) out += '&';
    for (const std::string* part : {&name, &value}) {
      char* escaped = curl_easy_escape(nullptr, part->data(), static_cast<int>(part->size()));
      if (escaped) {
        out += escaped;
        curl_free(escaped);
      }
      if (part == &name) out += '=';
    }
  }
  return out;
}

std::uint64_t CurlHttpBackend::send(const HttpRequest& request) {
  // The id is taken before anything can fail, so a failed request can still be looked up by it.
  const std::uint64_t id = nextId_++;
  auto transfer = std::make_unique<Transfer>();
  transfer->id = id;
  transfer->url = request.url;
  transfer->cap = limits_.maxBodyBytes;
  start();
  transfer->easy = curl_easy_init();
  if (!multi_ || !transfer->easy) {
    platform::HttpResponse failed;
    failed.networkError = true;
    failed.error = "could not create an HTTP request for " + request.url;
    done_.emplace(id, std::move(failed));
    return id;
  }

  CURL* easy = transfer->easy;
  curl_easy_setopt(easy, CURLOPT_URL, transfer->url.c_str());
  curl_easy_setopt(easy, CURLOPT_PRIVATE, transfer.get());
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->errorText);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::onBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get());
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                   static_cast<long>(limits_.connectTimeout.count()));
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(limits_.totalTimeout.count()));
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  // A redirect therefore comes back as an ordinary reply with its 3xx status and no error text.
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(easy, CURLOPT_USERAGENT, "Velmora");
  // No "Expect: 100-continue" round trip for larger forms.
  transfer->headers = curl_slist_append(nullptr, "Expect:");
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer->headers);
  if (request.method == HttpRequest::Method::Post) {
    const std::string form = encodeForm(request.form);
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    // The size must be set before the copy, since libcurl uses it to know how many bytes to
    // duplicate. The copy is needed because the form string ends with this block.
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(form.size()));
    curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, form.c_str());
  }

  if (curl_multi_add_handle(asMulti(multi_), easy) != CURLM_OK) {
    platform::HttpResponse failed;
    failed.networkError = true;
    failed.error = "could not start the HTTP request for " + request.url;
    done_.emplace(id, std::move(failed));
    return id;
  }
  // Stored before polling, since poll returns early on an empty map. A request that completes
  // during that poll is already in the done map when send returns.
  inFlight_.emplace(id, std::move(transfer));
  // The request goes out now (connect and, where the connection is ready, the request bytes).
  poll();
  return id;
}

void CurlHttpBackend::finish(Transfer& transfer, int curlCode) {
  platform::HttpResponse response;
  long status = 0;
  curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
  // A write error caused by reaching the cap counts as success with a shortened body; other write
  // errors stay network errors.
  const bool cutOnly = curlCode == CURLE_WRITE_ERROR && transfer.cut;
  if (curlCode == CURLE_OK || cutOnly) {
    response.status = status;
    response.body = std::move(transfer.body);
    if (cutOnly)
      platform::log("HTTP reply from " + transfer.url + " cut at " +
                    std::to_string(limits_.maxBodyBytes) + " bytes");
    // The server did answer, so the status and body are kept beside the error text and the reply
    // is not marked as a network error.
    if (status >= 400) response.error = "HTTP error " + std::to_string(status);
  } else {
    response.networkError = true;
    response.error = transfer.errorText[0] != '\0'
                         ? std::string(transfer.errorText)
                         : std::string(curl_easy_strerror(static_cast<CURLcode>(curlCode)));
  }
  done_.emplace(transfer.id, std::move(response));
}

void CurlHttpBackend::poll() {
  // This also covers polling before the first send, when there is no multi handle yet.
  if (inFlight_.empty()) return;
  int running = 0;
  curl_multi_perform(asMulti(multi_), &running);
  int queued = 0;
  while (CURLMsg* message = curl_multi_info_read(asMulti(multi_), &queued)) {
    if (message->msg != CURLMSG_DONE) continue;
    // Handle and result are copied out first because removing the handle invalidates the message.
    CURL* easy = message->easy_handle;
    const CURLcode code = message->data.result;
    Transfer* transfer = nullptr;
    curl_easy_getinfo(easy, CURLINFO_PRIVATE, &transfer);
    curl_multi_remove_handle(asMulti(multi_), easy);
    if (!transfer) continue;
    // The id is copied because erasing the entry destroys the transfer, which must be detached
    // from the multi handle by then.
    const std::uint64_t id = transfer->id;
    finish(*transfer, code);
    inFlight_.erase(id);
  }
}

std::optional<platform::HttpResponse> CurlHttpBackend::take(std::uint64_t id) {
  auto it = done_.find(id);
  // Empty for an id that is unknown, still in flight or already taken; after a take, finished
  // reports false again.
  if (it == done_.end()) return std::nullopt;
  platform::HttpResponse response = std::move(it->second);
  done_.erase(it);
  return response;
}

bool CurlHttpBackend::finished(std::uint64_t id) const { return done_.count(id) != 0; }

std::size_t CurlHttpBackend::inFlight() const { return inFlight_.size(); }

}  // namespace velmora::engine
