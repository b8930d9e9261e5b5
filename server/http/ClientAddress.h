#pragma once

#include <string>
#include <vector>

#include <boost/asio/ip/address.hpp>

#include "server/http/HttpTypes.h"

namespace devserver {

// The header in which the proxies in front of the server name the addresses a request came
// through, each appending the address of its own peer.
enum class ForwardedHeader {
    XForwardedFor,  // X-Forwarded-For: 203.0.113.7, 10.0.0.2
    Forwarded,      // Forwarded: for=203.0.113.7, for="[2001:db8::1]:4711"
};

// One address ("10.0.0.2") or a network of them ("10.0.0.0/24", "2001:db8::/32").
struct AddressRange {
    boost::asio::ip::address network;
    unsigned prefixBits = 0;

    bool contains(const boost::asio::ip::address& ip) const;
};

// Which peers may say where a request came from. With no trusted proxy, the header is ignored:
// anyone can write it.
struct ProxySettings {
    std::vector<AddressRange> trustedProxies;
    ForwardedHeader header = ForwardedHeader::XForwardedFor;
};

// Reads a list of proxy addresses or networks, commas between them ("10.0.0.2,10.1.0.0/16"), or
// the header's
// name ("X-Forwarded-For" or "Forwarded", without regard to case); std::invalid_argument for
// anything else.
std::vector<AddressRange> parseProxyList(const std::string& text);
ForwardedHeader parseForwardedHeader(const std::string& name);

// The address a request came from, as text ("203.0.113.7"): the direct peer, unless the peer is
// a trusted proxy; then the header is read from its right end, past the trusted proxies, and
// the first address that is not one of them is the client. An entry that is not an address
// where the proxies wrote it makes the peer the answer. An IPv4 address seen through IPv6
// ("::ffff:10.0.0.1") reads as IPv4.
std::string clientAddress(const std::string& peerAddress, const ServerRequest& request,
                          const ProxySettings& proxies);

}  // namespace devserver
