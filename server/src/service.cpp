/*
 * Answers the game's name lookups, top lists and score uploads over HTTP, besides a privacy page
 * and an optional static folder. The HTTP server passes a request's head to screen(), which may
 * refuse it for its length or its address's rate, and the complete request to handle(), which
 * routes it and turns exceptions into a 500. A valid installation hash also pays from that
 * installation's bucket before its lookup, list or upload is carried out. Call bind() before
 * run(); stop() makes run() return. Workers share the store, the options and both limiters.
 */
#include "service.hpp"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <utility>
#include <vector>

#include "client_address.hpp"
#include "validation.hpp"

namespace velmora::highscore {

namespace {

constexpr const char* kTextType = "text/plain; charset=utf-8";

// This text makes promises the code has to keep: the ten minutes a name is held are
// kNameReservationSeconds, and the list of stored data must follow what an upload hands to the
// store.
constexpr const char* kPrivacyText =
    "Velmora online highscores: privacy\n"
    "\n"
    "This service keeps the online top lists of the game Velmora. For each installation of the\n"
    "game that uploads a score it stores:\n"
    "\n"
    "- the installation identifier, a random code the game makes on its first start;\n"
    "- the player name chosen in the game, if one was chosen;\n"
    "- the best score in each world, with the try count it was reached on;\n"
    "- the highest try count the installation has sent;\n"
    "- the time and the score of its last upload, so that a score no run could reach in the\n"
    "  time since is refused.\n"
    "\n"
    "When the game asks whether a name is free, the name is held for that installation for ten\n"
    "minutes. Nothing else is stored: no network address, no device data, no location, no\n"
    "cookies. To limit how often one client may ask, the service holds the client's network\n"
    "address for a few minutes (in memory, or in the shared database when several service\n"
    "processes work together); it is never written to a log. The logs record only which page was\n"
    "asked and how the service answered.\n"
    "\n"
    "Names and scores are shown to everyone in the top lists. A player who never chooses a\n"
    "name appears as \"anonymous\".\n";

// One form field as sent.
struct Field {
  // Both strings are held after form decoding.
  std::string name;
  std::string value;
};

// Splits at '&' and then at the first '='. Empty pairs are skipped and a pair without '=' gets an
// empty value, so "a=1&&b" gives a = "1" and b = "". One part that cannot be decoded rejects the
// whole form, while an empty body gives an empty list.
std::optional<std::vector<Field>> parseForm(std::string_view body) {
  std::vector<Field> fields;
  while (!body.empty()) {
    const auto amp = body.find('&');
    const std::string_view pair = body.substr(0, amp);
    body = amp == std::string_view::npos ? std::string_view{} : body.substr(amp + 1);
    if (pair.empty()) continue;
    const auto eq = pair.find('=');
    auto name = formDecode(pair.substr(0, eq));
    auto value =
        formDecode(eq == std::string_view::npos ? std::string_view{} : pair.substr(eq + 1));
    if (!name || !value) return std::nullopt;
    fields.push_back({std::move(*name), std::move(*value)});
  }
  return fields;
}

// The value of a field that must be there exactly once.
std::optional<std::string_view> single(const std::vector<Field>& fields, std::string_view name) {
  // The view returned points into the field's own string, so the list must outlive it. A missing
  // field and a repeated one look the same to the caller.
  const Field* found = nullptr;
  for (const Field& field : fields) {
    if (field.name != name) continue;
    if (found != nullptr) return std::nullopt;
    found = &field;
  }
  if (found == nullptr) return std::nullopt;
  return found->value;
}

// The value of a query parameter that is there exactly once.
std::optional<std::string> singleParam(const Request& request, const char* name) {
  if (request.paramCount(name) != 1) return std::nullopt;
  return request.param(name);
}

// Headers already on the response are kept, so Retry-After may be set before this call and Allow
// after it.
void reply(Response& response, int status, std::string body) {
  response.status = status;
  response.contentType = kTextType;
  response.body = std::move(body);
}

// An entry of rank 3 without a name and with score 120 becomes "3 anonymous 120" and a newline.
std::string entryLine(const Entry& entry) {
  return std::to_string(entry.rank) + " " + (entry.name.empty() ? kAnonymousName : entry.name) +
         " " + std::to_string(entry.score) + "\n";
}

}  // namespace

// Whole seconds since the epoch. Upload times are kept in the store and compared after restarts,
// which a steady clock with its arbitrary starting point could not serve.
std::function<std::int64_t()> systemWallClock() {
  return [] {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
  };
}

LogSink stderrLog() {
  return [](std::string_view line) {
    // Whatever a line quotes (a store's message, an exception's), it stays one line of text.
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(line.size() + 1);
    for (const char c : line) {
      // Where char is signed, bytes from 0x80 up are negative: without the cast they would pass
      // the test below and index kHex out of range. With it, UTF-8 text goes through unchanged and
      // a newline becomes \x0a.
      const auto byte = static_cast<unsigned char>(c);
      if (byte < 0x20 || byte == 0x7f) {
        out += "\\x";
        out.push_back(kHex[byte >> 4]);
        out.push_back(kHex[byte & 0xf]);
      } else {
        out.push_back(c);
      }
    }
    out.push_back('\n');
    std::fwrite(out.data(), 1, out.size(), stderr);  // one write a line: lines never interleave
  };
}

Service::Service(ServiceOptions options, std::shared_ptr<Store> store)
    : options_(std::move(options)),
      store_(std::move(store)),
      installations_(options_.installationLimit, kRateLimiterMaxKeys, options_.clock),
      addresses_(options_.addressLimit, kRateLimiterMaxKeys, options_.clock) {
  if (!options_.webRoot.empty()) web_ = std::make_unique<StaticFiles>(options_.webRoot);
  // Behind a balancer every connection comes from the balancer's address.
  if (options_.trustProxy) options_.http.connectionsPerAddress = 0;
  // These callbacks capture this, so the Service must stay alive and in place for as long as the
  // server may call them.
  HttpHandler handler;
  handler.screen = [this](const Request& head) { return screen(head); };
  // The shared limiter asks the database, which must not hold up the connections' thread.
  handler.screenWaits = options_.sharedRateLimit;
  handler.handle = [this](const Request& request) { return handle(request); };
  // With the access log off, handler.access stays an empty function.
  if (options_.accessLog) {
    handler.access = [this](const std::string& method, const std::string& path, int status,
                            std::size_t bytes) { logAccess(method, path, status, bytes); };
  }
  // Comes last because the server receives the limits and callbacks as adjusted above. At least
  // one worker is asked for even when threads is 0.
  server_ = std::make_unique<HttpServer>(options_.http, std::move(handler),
                                         std::max<std::size_t>(1, options_.threads));
}

Service::~Service() { stop(); }

int Service::bind() { return server_->bind(options_.bind, options_.port); }

bool Service::run() { return server_->run(); }

void Service::stop() { server_->stop(); }

bool Service::running() const { return server_->running(); }

void Service::logAccess(const std::string& method, const std::string& path, int status,
                        std::size_t bytes) const {
  // Method and path as sent, never decoded and with every control byte escaped, so no request
  // can forge a line; never the query, which holds identifiers and names.
  options_.log(escapeForLog(method, 16) + " " + escapeForLog(path) + " " + std::to_string(status) +
               " " + std::to_string(bytes));
}

RateLimiter::Decision Service::take(RateLimiter& local, const RateLimit& limit,
                                    const std::string& key) {
  // A limit of zero goes to the local limiter, which admits it; this also keeps the division below
  // away from zero.
  if (!options_.sharedRateLimit || limit.perMinute <= 0) return local.take(key);
  // The buckets every process of the service shares; a refusal waits as long as a local one.
  if (store_->takeSharedToken(key, limit.perMinute, limit.burst)) return {true, 0};
  // The time one token takes to return: 2 seconds at 30 requests a minute, 1 second at 60. The
  // store says just yes or no, so the bucket's partial refill is not counted.
  return {false, static_cast<int>(std::ceil(60.0 / limit.perMinute))};
}

// An empty result lets the request go on to handle(); a response ends it here.
std::optional<Response> Service::screen(const Request& head) {
  Response response;
  // Applies to every path and method, and before a token is spent. A target of exactly 1024 bytes
  // still passes.
  if (head.target.size() > kMaxTargetBytes) {
    reply(response, 414, "request too long\n");
    return response;
  }
  // OPTIONS requests, which browsers send as preflights, cost no token, nor do the privacy page
  // and static files.
  if (head.path != kGamePath || head.method == "OPTIONS") return std::nullopt;
  // Every game request spends from its address's bucket before its body is read.
  const std::string address =
      clientAddress(head.peer, head.header("X-Forwarded-For"), options_.trustProxy);
  // The "address " prefix keeps these keys apart from the "installation " ones in the store's
  // shared buckets, which are told nothing else about the kind of key.
  const auto decision = take(addresses_, options_.addressLimit, "address " + address);
  if (decision.admitted) return std::nullopt;
  response.setHeader("Retry-After", std::to_string(decision.retryAfterSeconds));
  reply(response, 429, "too many requests\n");
  return response;
}

Response Service::handle(const Request& request) {
  Response response;
  try {
    route(request, response);
  } catch (const std::exception& error) {
    options_.log(std::string("error: ") + error.what());
    // Starting afresh drops headers and body text that route() may have set before it threw. The
    // cause goes to the log, not to the client.
    response = Response{};
    reply(response, 500, "internal error\n");
  }
  // A handler that set its own Cache-Control, as static files do, keeps it; other replies must not
  // be cached, since scores and free names change.
  if (response.header("Cache-Control").empty()) response.setHeader("Cache-Control", "no-store");
  response.setHeader("X-Content-Type-Options", "nosniff");
  return response;
}

void Service::route(const Request& request, Response& response) {
  // HEAD takes the same path as GET, including the tokens it spends and a name it may reserve.
  const bool get = request.method == "GET" || request.method == "HEAD";
  if (request.path == kGamePath) {
    // Set before the method is looked at, so refusals such as the 405 below carry the headers too
    // and a browser lets the calling page read them.
    allowOrigin(request, response);
    if (request.method == "OPTIONS") {
      response.status = 204;
    } else if (get) {
      handleGet(request, response);
    } else if (request.method == "POST") {
      handlePost(request, response);
    } else {
      reply(response, 405, "method not allowed\n");
      response.setHeader("Allow", "GET, HEAD, POST, OPTIONS");
    }
  } else if (request.path == kPrivacyPath && get) {
    // Tested before the static folder, so a file in that folder cannot replace the privacy page.
    handlePrivacy(request, response);
  } else if (web_ && get) {
    handleStatic(request, response);
  } else {
    reply(response, 404, "not found\n");
  }
}

// False means the 429 is already written and the caller must return at once. Text that is no
// installation hash passes without spending a token, leaving such a request to the address limit
// applied in screen().
bool Service::admit(std::string_view hash, Response& response) {
  if (!isInstallationHash(hash)) return true;
  const auto decision = take(installations_, options_.installationLimit, "installation " + std::string(hash));
  if (decision.admitted) return true;
  response.setHeader("Retry-After", std::to_string(decision.retryAfterSeconds));
  reply(response, 429, "too many requests\n");
  return false;
}

// Gives store failures a 503 of their own instead of the general 500 from handle(). The store's
// message is logged and kept out of the reply.
void Service::unavailable(const StoreError& error, Response& response) {
  options_.log(std::string("store error: ") + error.what());
  reply(response, 503, "service unavailable\n");
}

void Service::handleGet(const Request& request, Response& response) {
  try {
    // Tested first, so a request with both findplayer and highscore is treated as a lookup.
    if (request.hasParam("findplayer")) {
      // The installation asking, when the game sends it; a lookup without one is still
      // answered, but reserves nothing.
      std::string hash = singleParam(request, "hash").value_or("");
      if (!isInstallationHash(hash)) hash.clear();
      if (!admit(hash, response)) return;
      // Any non-empty reply keeps the game's name panel open; an empty one hands the name over.
      const auto raw = singleParam(request, "findplayer");
      const NameCheck check = checkPlayerName(raw.value_or(""));
      // A missing or repeated findplayer was checked as an empty name, so raw is tested as well.
      if (!raw || check.problem == NameProblem::Invalid || check.name.key.empty()) {
        reply(response, 200, "invalid name\n");
      } else if (check.problem == NameProblem::Reserved ||
                 !store_->lookupName(check.name.key, hash, options_.wallClock(),
                                     kNameReservationSeconds)) {
        reply(response, 200, "taken\n");
      } else {
        // The name is free and, if a valid hash was sent, now held for that installation.
        reply(response, 200, "");
      }
      return;
    }
    if (request.param("highscore") == "true") {
      const std::string hash = singleParam(request, "hash").value_or("");
      if (!admit(hash, response)) return;
      const auto world = parseWorld(singleParam(request, "world").value_or(""));
      std::string body;
      // An unknown or missing world gives an empty list with status 200, without asking the store.
      if (world) {
        const TopList list =
            store_->topList(*world, isInstallationHash(hash) ? hash : "", kTopListLength);
        for (const Entry& entry : list.top) body += entryLine(entry);
        // The installation's own entry, when the store returns one, follows the top entries as a
        // last line in the same format.
        if (list.own) body += entryLine(*list.own);
      }
      reply(response, 200, std::move(body));
      return;
    }
        reply(response, 400, "unknown request\n");
  } catch (const StoreError& error) {
    unavailable(error, response);
  }
}

void Service::handlePost(const Request& request, Response& response) {
  const auto form = parseForm(request.body);
  const auto hash = form ? single(*form, "hash") : std::nullopt;
  // The token is spent before validation, so an upload refused further down still costs its
  // installation one. A malformed form yields no hash and is charged to the address alone.
  if (!admit(hash.value_or(""), response)) return;

  // Every refusal is still a 200: the game only logs the text.
  const auto refuse = [&](std::string_view why) {
    reply(response, 200, "refused: " + std::string(why) + "\n");
  };
  if (!form) return refuse("malformed form");
  // After this loop each of the six fields exists exactly once, which is what makes the unchecked
  // dereferences below valid.
  for (const char* name : {"name", "world", "hash", "hash2", "score", "try"}) {
    if (!single(*form, name)) return refuse(std::string("field ") + name + " missing or repeated");
  }
  if (!isInstallationHash(*hash)) return refuse("invalid hash");
  const auto world = parseWorld(*single(*form, "world"));
  if (!world) return refuse("unknown world");
  const std::string_view scoreText = *single(*form, "score");
  const std::string_view tryText = *single(*form, "try");
  const auto score = parseBoundedDecimal(scoreText, kMaxScore);
  if (!score) return refuse("score out of range");
  const auto tries = parseBoundedDecimal(tryText, kMaxTry);
  if (!tries) return refuse("try out of range");
  // Hashes the two numbers as they were sent, not as parsed: score "120" and try "7" give the MD5
  // of "120_7", and a leading zero would count as part of the text.
  const std::string expected = md5Hex(std::string(scoreText) + "_" + std::string(tryText));
  if (*single(*form, "hash2") != expected) return refuse("hash2 does not match");
  // An empty name key is not refused here as it is in the lookup, because a player may upload
  // without having chosen a name.
  const NameCheck name = checkPlayerName(*single(*form, "name"));
  if (name.problem == NameProblem::Invalid) return refuse("invalid name");
  if (name.problem == NameProblem::Reserved) return refuse("name taken");

  Upload upload{std::string(*hash), name.name.display, name.name.key, *world, *score, *tries,
                options_.wallClock()};
  try {
    // Decisions that need the installation's earlier uploads or other players' names are left to
    // the store; the cases below only put its outcome into words.
    const UploadResult result = store_->upload(upload);
    switch (result.outcome) {
      case UploadOutcome::NewBest:
        return reply(response, 200, "stored: new best " + std::to_string(result.best) + "\n");
      case UploadOutcome::NotBetter:
        return reply(response, 200, "kept: your best stays " + std::to_string(result.best) + "\n");
      case UploadOutcome::NameTaken:
        // The same text as for a reserved name above, so the game sees no difference between the
        // two.
        return refuse("name taken");
      case UploadOutcome::TryWentDown:
        return refuse("try counter went down");
      case UploadOutcome::ScoreTooFast:
        return refuse("score out of reach in the time since the last upload");
      case UploadOutcome::TriesTooFast:
        return refuse("try counter rose faster than runs can");
    }
  } catch (const StoreError& error) {
    unavailable(error, response);
  }
}

// Without a configured origin, or when the request's origin differs from it, no header is set and
// a browser keeps the reply from the calling page.
void Service::allowOrigin(const Request& request, Response& response) const {
  if (options_.allowedOrigin.empty()) return;
  const std::string origin = request.header("Origin");
  if (options_.allowedOrigin != "*" && origin != options_.allowedOrigin) return;
  response.setHeader("Access-Control-Allow-Origin", options_.allowedOrigin == "*" ? "*" : origin);
  response.setHeader("Access-Control-Allow-Methods", "GET, POST, OPTIONS");
  response.setHeader("Access-Control-Allow-Headers", "Content-Type");
  response.setHeader("Access-Control-Max-Age", "600");
  response.setHeader("Vary", "Origin");
}

void Service::handleStatic(const Request& request, Response& response) {
  // The path as sent: the folder decodes it itself, so an encoded ".." is caught too.
  auto file = web_->serve(request.path, request.header("Accept-Encoding"),
                          request.header("If-None-Match"));
  if (!file) {
    reply(response, 404, "not found\n");
    return;
  }
  // The status comes from the folder because If-None-Match can turn a full reply into a 304
  // without a body.
  response.status = file->status;
  response.contentType = file->contentType;
  response.setHeader("Cache-Control", file->cacheControl);
  response.setHeader("ETag", file->etag);
  // Tells caches to store compressed and plain forms separately, so a client is not handed an
  // encoding it did not accept.
  if (file->varyOnEncoding) response.setHeader("Vary", "Accept-Encoding");
  if (!file->contentEncoding.empty()) response.setHeader("Content-Encoding", file->contentEncoding);
  response.body = std::move(file->body);
}

void Service::handlePrivacy(const Request&, Response& response) {
  reply(response, 200, kPrivacyText);
}

}  // namespace velmora::highscore
