/*
 * Picks the text that names a client, from the forwarded list or the socket, and passes it through
 * addressKey on either route, so different spellings of one IPv6 address give equal keys.
 */
#include "client_address.hpp"

#include <arpa/inet.h>

#include <array>
#include <cstring>

namespace velmora::highscore {

std::string addressKey(std::string_view address) {
  // inet_pton needs a terminated string, which a string_view does not promise.
  const std::string text(address);
  in_addr v4{};
  if (inet_pton(AF_INET, text.c_str(), &v4) == 1) return text;
  in6_addr v6{};
  if (inet_pton(AF_INET6, text.c_str(), &v6) != 1) return text;

  static constexpr std::array<unsigned char, 12> kMappedPrefix{0, 0, 0, 0, 0,    0,
                                                               0, 0, 0, 0, 0xff, 0xff};
  std::array<char, INET6_ADDRSTRLEN> buffer{};
  if (std::memcmp(v6.s6_addr, kMappedPrefix.data(), kMappedPrefix.size()) == 0) {
    std::memcpy(&v4, v6.s6_addr + 12, 4);
    inet_ntop(AF_INET, &v4, buffer.data(), buffer.size());
    return buffer.data();
  }
  // Clearing bytes 8 to 15 keeps the first 64 bits, so addresses differing only in the lower half
  // print alike.
  std::memset(v6.s6_addr + 8, 0, 8);
  inet_ntop(AF_INET6, &v6, buffer.data(), buffer.size());
  return std::string(buffer.data()) + "/64";
}

std::string clientAddress(std::string_view peer, std::string_view forwardedFor, bool trustProxy) {
  if (trustProxy && !forwardedFor.empty()) {
    const auto comma = forwardedFor.rfind(',');
    std::string_view last =
        comma == std::string_view::npos ? forwardedFor : forwardedFor.substr(comma + 1);
    while (!last.empty() && last.front() == ' ') last.remove_prefix(1);
    while (!last.empty() && last.back() == ' ') last.remove_suffix(1);
    // A blank last entry, as after a trailing comma, falls back to the peer.
    if (!last.empty()) return addressKey(last);
  }
  return addressKey(peer);
}

}  // namespace velmora::highscore
