#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora::highscore {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// A request as the HTTP layer hands it to the service: its head always, its body once read.
struct Request {
  std::string method;
  std::string target;  // as sent: path and query, still percent-encoded
  std::string path;    // the target's path, still percent-encoded
  HeaderList headers;
  std::vector<std::pair<std::string, std::string>> params;  // the query, decoded, in order
  std::string body;
  std::string peer;  // the socket's peer address

  // The first value of header `name` (any case), empty when absent.
  std::string header(std::string_view name) const;
  bool hasParam(std::string_view name) const;
  std::size_t paramCount(std::string_view name) const;
  // The first value of query parameter `name`, empty when absent.
  std::string param(std::string_view name) const;
};

// What the service answers.
struct Response {
  int status = 200;
  std::string contentType;
  HeaderList headers;
  std::string body;

  // Sets header `name`, replacing an earlier value.
  void setHeader(std::string name, std::string value);
  std::string header(std::string_view name) const;
};

// Decodes one application/x-www-form-urlencoded component ("+" is a space); nullopt for a broken
// escape.
std::optional<std::string> formDecode(std::string_view text);

// Splits a target into its path and decoded query parameters; a broken escape in the query
// yields nullopt.
std::optional<std::vector<std::pair<std::string, std::string>>> parseQuery(std::string_view query);

// Text from a request made safe for one log line: printable ASCII stays, every other byte
// (controls, DEL, NUL, non-ASCII) and the backslash are written \xNN; cut at `limit` bytes.
std::string escapeForLog(std::string_view text, std::size_t limit = 200);

}  // namespace velmora::highscore
