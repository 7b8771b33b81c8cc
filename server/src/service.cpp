#include "service.hpp"

#include <httplib.h>

#include <sys/socket.h>

#include <cstdio>
#include <stdexcept>
#include <utility>
#include <vector>

#include "client_address.hpp"
#include "validation.hpp"

namespace velmora::highscore {

namespace {

constexpr const char* kTextType = "text/plain; charset=utf-8";

// Connections waiting to be accepted. httplib listens with a backlog of 5, which drops the SYNs
// of a burst of new clients and costs each of them a one-second retransmit.
constexpr int kListenBacklog = 1024;

// httplib's server with access to its listening socket.
class HttpServer : public httplib::Server {
 public:
  void widenBacklog() const { ::listen(svr_sock_, kListenBacklog); }
};

constexpr const char* kPrivacyText =
    "Velmora online highscores: privacy\n"
    "\n"
    "This service keeps the online top lists of the game Velmora. For each installation of the\n"
    "game that uploads a score it stores:\n"
    "\n"
    "- the installation identifier, a random code the game makes on its first start;\n"
    "- the player name chosen in the game, if one was chosen;\n"
    "- the best score in each world, with the try count it was reached on;\n"
    "- the highest try count the installation has sent.\n"
    "\n"
    "Nothing else is stored: no network address, no device data, no location, no times, no\n"
    "cookies. To limit how often one client may ask, the service holds the client's network\n"
    "address in memory for a few minutes; it is never written to disk or to a log. The logs\n"
    "record only which page was asked and how the service answered.\n"
    "\n"
    "Names and scores are shown to everyone in the top lists. A player who never chooses a\n"
    "name appears as \"anonymous\".\n";

// One form field as sent.
struct Field {
  std::string name;
  std::string value;
};

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes one application/x-www-form-urlencoded component; nullopt for a broken escape.
std::optional<std::string> formDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out.push_back(' ');
    } else if (c == '%') {
      if (i + 2 >= text.size()) return std::nullopt;
      const int high = hexValue(text[i + 1]);
      const int low = hexValue(text[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      out.push_back(static_cast<char>(high * 16 + low));
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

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
std::optional<std::string> singleParam(const httplib::Request& request, const char* name) {
  if (request.get_param_value_count(name) != 1) return std::nullopt;
  return request.get_param_value(name);
}

void reply(httplib::Response& response, int status, std::string body) {
  response.status = status;
  response.set_content(std::move(body), kTextType);
}

std::string entryLine(const Entry& entry) {
  return std::to_string(entry.rank) + " " + (entry.name.empty() ? kAnonymousName : entry.name) +
         " " + std::to_string(entry.score) + "\n";
}

}  // namespace

LogSink stderrLog() {
  return [](std::string_view line) {
    std::string out(line);
    out.push_back('\n');
    std::fwrite(out.data(), 1, out.size(), stderr);  // one write a line: lines never interleave
  };
}

Service::Service(ServiceOptions options, std::shared_ptr<Store> store)
    : options_(std::move(options)),
      store_(std::move(store)),
      installations_(options_.installationLimit, kRateLimiterMaxKeys, options_.clock),
      addresses_(options_.addressLimit, kRateLimiterMaxKeys, options_.clock),
      server_(std::make_unique<HttpServer>()) {
  auto& server = *server_;
  const std::size_t threads = std::max<std::size_t>(1, options_.threads);
  // httplib takes ownership of the queue it is handed.
  server.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  server.set_payload_max_length(kMaxBodyBytes);
  server.set_keep_alive_max_count(100);
  // Short: an idle connection holds a request thread, and a stop waits for idle ones to close.
  server.set_keep_alive_timeout(1);
  server.set_read_timeout(5, 0);
  server.set_write_timeout(5, 0);
  server.set_tcp_nodelay(true);
  server.set_default_headers(
      {{"Cache-Control", "no-store"}, {"X-Content-Type-Options", "nosniff"}});

  server.set_pre_routing_handler([](const httplib::Request& request, httplib::Response& response) {
    if (request.target.size() > kMaxTargetBytes) {
      reply(response, 414, "request too long\n");
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  server.Get(kGamePath,
             [this](const auto& request, auto& response) { handleGet(request, response); });
  server.Post(kGamePath,
              [this](const auto& request, auto& response) { handlePost(request, response); });
  server.Get(kPrivacyPath,
             [this](const auto& request, auto& response) { handlePrivacy(request, response); });

  server.set_error_handler(httplib::Server::HandlerWithResponse(
      [](const httplib::Request&, httplib::Response& response) {
        if (!response.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        switch (response.status) {
          case 404:
            reply(response, 404, "not found\n");
            break;
          case 413:
            reply(response, 413, "request body too large\n");
            break;
          case 414:
            reply(response, 414, "request too long\n");
            break;
          default:
            reply(response, response.status, "bad request\n");
            break;
        }
        return httplib::Server::HandlerResponse::Handled;
      }));
  server.set_exception_handler(
      [this](const httplib::Request&, httplib::Response& response, std::exception_ptr error) {
        std::string what = "unknown exception";
        try {
          std::rethrow_exception(error);
        } catch (const std::exception& e) {
          what = e.what();
        } catch (...) {
        }
        options_.log("error: " + what);
        reply(response, 500, "internal error\n");
      });
  if (options_.accessLog) {
    // Method, path without its query, status and size: nothing that identifies a player.
    server.set_logger([this](const httplib::Request& request, const httplib::Response& response) {
      options_.log(request.method + " " + request.path + " " + std::to_string(response.status) +
                   " " + std::to_string(response.body.size()));
    });
  }
}

Service::~Service() { stop(); }

int Service::bind() {
  int port = options_.port;
  if (port == 0) {
    port = server_->bind_to_any_port(options_.bind);
    if (port < 0) port = 0;
  } else if (!server_->bind_to_port(options_.bind, port)) {
    port = 0;
  }
  if (port == 0) throw std::runtime_error("cannot listen on " + options_.bind);
  static_cast<HttpServer&>(*server_).widenBacklog();
  return port;
}

bool Service::run() { return server_->listen_after_bind(); }

void Service::stop() { server_->stop(); }

bool Service::running() const { return server_->is_running(); }

bool Service::admit(const httplib::Request& request, std::string_view hash,
                    httplib::Response& response) {
  const std::string address = clientAddress(
      request.remote_addr, request.get_header_value("X-Forwarded-For"), options_.trustProxy);
  auto decision = addresses_.take(address);
  if (decision.admitted && isInstallationHash(hash)) decision = installations_.take(hash);
  if (decision.admitted) return true;
  response.set_header("Retry-After", std::to_string(decision.retryAfterSeconds));
  reply(response, 429, "too many requests\n");
  return false;
}

void Service::unavailable(const StoreError& error, httplib::Response& response) {
  options_.log(std::string("store error: ") + error.what());
  reply(response, 503, "service unavailable\n");
}

void Service::handleGet(const httplib::Request& request, httplib::Response& response) {
  try {
    if (request.has_param("findplayer")) {
      if (!admit(request, {}, response)) return;
      // Any non-empty reply keeps the game's name panel open; an empty one hands the name over.
      const auto raw = singleParam(request, "findplayer");
      const NameCheck check = checkPlayerName(raw.value_or(""));
      if (!raw || check.problem == NameProblem::Invalid || check.name.key.empty()) {
        reply(response, 200, "invalid name\n");
      } else if (check.problem == NameProblem::Reserved || store_->nameTaken(check.name.key)) {
        reply(response, 200, "taken\n");
      } else {
        reply(response, 200, "");
      }
      return;
    }
    if (request.get_param_value("highscore") == "true") {
      const std::string hash = singleParam(request, "hash").value_or("");
      if (!admit(request, hash, response)) return;
      const auto world = parseWorld(singleParam(request, "world").value_or(""));
      std::string body;
      if (world) {
        const TopList list =
            store_->topList(*world, isInstallationHash(hash) ? hash : "", kTopListLength);
        // The top lines, best first; then the asker's own line, marked "own" so that the game
        // can tell it from the list and mark or add the player's row.
        for (const Entry& entry : list.top) body += entryLine(entry);
        if (list.own) body += "own " + entryLine(*list.own);
      }
      reply(response, 200, std::move(body));
      return;
    }
    if (!admit(request, {}, response)) return;
    reply(response, 400, "unknown request\n");
  } catch (const StoreError& error) {
    unavailable(error, response);
  }
}

void Service::handlePost(const httplib::Request& request, httplib::Response& response) {
  const auto form = parseForm(request.body);
  const auto hash = form ? single(*form, "hash") : std::nullopt;
  if (!admit(request, hash.value_or(""), response)) return;

  // Every refusal is still a 200: the game only logs the text.
  const auto refuse = [&](std::string_view why) {
    reply(response, 200, "refused: " + std::string(why) + "\n");
  };
  if (!form) return refuse("malformed form");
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
  const std::string expected = md5Hex(std::string(scoreText) + "_" + std::string(tryText));
  if (*single(*form, "hash2") != expected) return refuse("hash2 does not match");
  const NameCheck name = checkPlayerName(*single(*form, "name"));
  if (name.problem == NameProblem::Invalid) return refuse("invalid name");
  if (name.problem == NameProblem::Reserved) return refuse("name taken");

  Upload upload{std::string(*hash), name.name.display, name.name.key, *world, *score, *tries};
  try {
    const UploadResult result = store_->upload(upload);
    switch (result.outcome) {
      case UploadOutcome::NewBest:
        return reply(response, 200, "stored: new best " + std::to_string(result.best) + "\n");
      case UploadOutcome::NotBetter:
        return reply(response, 200, "kept: your best stays " + std::to_string(result.best) + "\n");
      case UploadOutcome::NameTaken:
        return refuse("name taken");
      case UploadOutcome::TryWentDown:
        return refuse("try counter went down");
    }
  } catch (const StoreError& error) {
    unavailable(error, response);
  }
}

void Service::handlePrivacy(const httplib::Request&, httplib::Response& response) {
  reply(response, 200, kPrivacyText);
}

}  // namespace velmora::highscore
