#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/ip/address.hpp>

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
// the header's name ("X-Forwarded-For" or "Forwarded", without regard to case);
// std::invalid_argument for anything else.
std::vector<AddressRange> parseProxyList(const std::string& text);
ForwardedHeader parseForwardedHeader(const std::string& name);

// An address as text ("10.0.0.2", "2001:db8::1"); an IPv4 address seen through IPv6
// ("::ffff:10.0.0.1") reads as IPv4. None when the text is no address.
std::optional<boost::asio::ip::address> parseAddress(std::string_view text);
// Up to five digits, as a port number is written.
bool isPortNumber(std::string_view text);
// The text without the spaces and tabs at its ends.
std::string_view trimSpaces(std::string_view text);
// The parts of a list between separators, each trimmed of spaces and tabs, as proxies and
// settings write them.
std::vector<std::string_view> splitList(std::string_view text, char separator);
bool equalsIgnoringCase(std::string_view a, std::string_view b);

}  // namespace devserver
