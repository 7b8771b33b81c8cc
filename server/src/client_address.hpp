#pragma once

#include <string>
#include <string_view>

namespace velmora::highscore {

// The key a client address is rate-limited under: an IPv4 address as it is (also when it comes
// IPv4-mapped), an IPv6 address by its /64 prefix, since one subscriber usually holds a whole
// /64. Text that is no address is kept as it is.
std::string addressKey(std::string_view address);

// The address a request came from. Behind a trusted load balancer it is the last entry of
// X-Forwarded-For (the one the balancer itself added); otherwise the socket's peer.
std::string clientAddress(std::string_view peer, std::string_view forwardedFor, bool trustProxy);

}  // namespace velmora::highscore
