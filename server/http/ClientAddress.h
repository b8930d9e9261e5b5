#pragma once

#include <string>

#include "server/http/HttpTypes.h"
#include "server/net/TrustedProxies.h"

namespace devserver {

// The address a request came from, as text ("203.0.113.7"): the direct peer, unless the peer is
// a trusted proxy; then the header is read from its right end, past the trusted proxies, and
// the first address that is not one of them is the client. An entry that is not an address
// where the proxies wrote it makes the peer the answer. An IPv4 address seen through IPv6
// ("::ffff:10.0.0.1") reads as IPv4.
std::string clientAddress(const std::string& peerAddress, const ServerRequest& request,
                          const ProxySettings& proxies);

}  // namespace devserver
