/*
 * Works out, as text, which address a request came from when proxies may stand in front of the
 * server. parseProxyList and parseForwardedHeader turn configuration text into the parts of a
 * ProxySettings and throw std::invalid_argument on what they cannot read. clientAddress splits the
 * chosen header into entries and parses them from the right until one lies outside the configured
 * ranges. Both the ranges and the request's addresses pass through plainAddress, so they are
 * compared in one form. Nothing is kept between calls, and the string views passed around point
 * into the caller's text or request.
 */
#include "server/http/ClientAddress.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace devserver {
namespace {

using boost::asio::ip::address;

// Strips spaces and tabs only; a text of nothing but blanks comes back empty.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

// Yields at least one part: an empty text gives one empty part, and "a,,b" gives "a", "" and "b".
// Empty entries are kept, so the callers meet them as entries that are no address.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    while (true) {
        const auto at = text.find(separator);
        parts.push_back(trimmed(text.substr(0, at)));
        if (at == std::string_view::npos) {
            return parts;
        }
        text.remove_prefix(at + 1);
    }
}

// A dual-stack socket reports an IPv4 peer in the mapped IPv6 form. AddressRange::contains never
// matches across families, so without this step such a peer would miss every IPv4 range.
address normalized(const address& ip) {
    if (ip.is_v6() && ip.to_v6().is_v4_mapped()) {
        return boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, ip.to_v6());
    }
    return ip;
}

// Uses the overload that reports through an error code, since bad text is an ordinary case here
// and must not throw.
std::optional<address> plainAddress(std::string_view text) {
    boost::system::error_code error;
    const auto ip = boost::asio::ip::make_address(std::string(text), error);
    if (error) {
        return std::nullopt;
    }
    return normalized(ip);
}

// Five digits are enough for the largest port, 65535, and keep std::stoul in parseProxyList from
// overflowing. Only the form is checked, not the value.
bool allDigits(std::string_view text) {
    return !text.empty() && text.size() <= 5 &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

// An address as proxies write it: bare, "[v6]", "[v6]:port" or "v4:port".
std::optional<address> addressWithPort(std::string_view text) {
    // For "[2001:db8::1]:4711" the bracket closes at index 12, the rest is ":4711", and the
    // address is the text between the brackets. Anything after the bracket other than a colon with
    // digits rejects the entry.
    if (text.starts_with('[')) {
        const auto close = text.find(']');
        if (close == std::string_view::npos) {
            return std::nullopt;
        }
        const auto rest = text.substr(close + 1);
        if (!rest.empty() && !(rest.starts_with(':') && allDigits(rest.substr(1)))) {
            return std::nullopt;
        }
        const auto ip = plainAddress(text.substr(1, close - 1));
        return ip && ip->is_v6() ? ip : std::nullopt;
    }
    // The whole text is tried before looking for a port, because a bare IPv6 address is full of
    // colons: "2001:db8::1" would otherwise be cut at its last colon and "1" taken for a port.
    if (const auto ip = plainAddress(text)) {
        return ip;
    }
    const auto colon = text.rfind(':');
    if (colon == std::string_view::npos || !allDigits(text.substr(colon + 1))) {
        return std::nullopt;
    }
    const auto ip = plainAddress(text.substr(0, colon));
    return ip && ip->is_v4() ? ip : std::nullopt;
}

// The sizes are compared first, so std::equal cannot run past the end of b.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// The node of one element of a Forwarded header ("for=...;proto=https"): its "for" value,
// unquoted; empty when it has none.
std::string_view forwardedFor(std::string_view element) {
    // The first "for" pair wins, and its name matches in any case. The element
    // for="[2001:db8::1]:4711";proto=https gives [2001:db8::1]:4711.
    for (const std::string_view pair : split(element, ';')) {
        const auto equals = pair.find('=');
        if (equals == std::string_view::npos ||
            !equalsIgnoringCase(trimmed(pair.substr(0, equals)), "for")) {
            continue;
        }
        std::string_view node = trimmed(pair.substr(equals + 1));
        if (node.size() >= 2 && node.front() == '"' && node.back() == '"') {
            node = node.substr(1, node.size() - 2);
        }
        return node;
    }
    return {};
}

// The addresses the header names, left to right, as written (an entry may be no address). A
// Forwarded value with quoted commas or semicolons is not one the proxies write, and reads as
// entries that are no address.
std::vector<std::string_view> entries(const ServerRequest& request, ForwardedHeader header) {
    const std::string_view name =
        header == ForwardedHeader::Forwarded ? "Forwarded" : "X-Forwarded-For";
    std::vector<std::string_view> all;
    // A header may be repeated; its fields are walked in the order they arrived and read as one
    // list, so the last entry of the last field is the rightmost. The views point into the
    // request, which must outlive the result.
    for (auto [field, end] = request.equal_range(asBeast(name)); field != end; ++field) {
        for (const std::string_view part : split(asStd(field->value()), ',')) {
            all.push_back(header == ForwardedHeader::Forwarded ? forwardedFor(part) : part);
        }
    }
    return all;
}

}  // namespace

// Needs prefixBits no larger than the address width, 32 or 128, which parseProxyList ensures; a
// larger value would index past the bytes. A prefix of 0 contains every address of the same
// family.
bool AddressRange::contains(const address& ip) const {
    if (ip.is_v4() != network.is_v4()) {
        return false;
    }
    const auto bytesOf = [](const address& a) {
        std::vector<unsigned char> bytes;
        if (a.is_v4()) {
            const auto v4 = a.to_v4().to_bytes();
            bytes.assign(v4.begin(), v4.end());
        } else {
            const auto v6 = a.to_v6().to_bytes();
            bytes.assign(v6.begin(), v6.end());
        }
        return bytes;
    };
    const auto wanted = bytesOf(network);
    const auto given = bytesOf(ip);
    for (unsigned bit = 0; bit < prefixBits; ++bit) {
        const unsigned mask = 0x80u >> (bit % 8);
        if ((wanted[bit / 8] & mask) != (given[bit / 8] & mask)) {
            return false;
        }
    }
    return true;
}

// One bad part rejects the whole list, and an empty part counts as bad, so an empty text or a
// trailing comma throws too.
std::vector<AddressRange> parseProxyList(const std::string& text) {
    std::vector<AddressRange> proxies;
    for (const std::string_view part : split(text, ',')) {
        const auto slash = part.find('/');
        const auto ip = plainAddress(part.substr(0, slash));
        const auto problem = [&] {
            return std::invalid_argument("not an IP address or network: \"" + std::string(part) +
                                         "\"");
        };
        if (!ip) {
            throw problem();
        }
        // A part without a slash is a single address, so all its bits must match.
        const unsigned fullBits = ip->is_v4() ? 32 : 128;
        unsigned bits = fullBits;
        if (slash != std::string_view::npos) {
            const auto digits = part.substr(slash + 1);
            if (!allDigits(digits) || std::stoul(std::string(digits)) > fullBits) {
                throw problem();
            }
            bits = static_cast<unsigned>(std::stoul(std::string(digits)));
        }
        proxies.push_back(AddressRange{*ip, bits});
    }
    return proxies;
}

ForwardedHeader parseForwardedHeader(const std::string& name) {
    if (equalsIgnoringCase(name, "X-Forwarded-For")) {
        return ForwardedHeader::XForwardedFor;
    }
    if (equalsIgnoringCase(name, "Forwarded")) {
        return ForwardedHeader::Forwarded;
    }
    throw std::invalid_argument(
        "the forwarded-address header is X-Forwarded-For or Forwarded, not " + name);
}

std::string clientAddress(const std::string& peerAddress, const ServerRequest& request,
                          const ProxySettings& proxies) {
    const auto peer = plainAddress(peerAddress);
    const auto trusted = [&](const address& ip) {
        return std::any_of(proxies.trustedProxies.begin(), proxies.trustedProxies.end(),
                           [&](const AddressRange& range) { return range.contains(ip); });
    };
    // A peer text that is no address, an empty one included, is returned unchanged and the header
    // is not consulted.
    if (!peer) {
        return peerAddress;
    }
    if (!trusted(*peer)) {
        return peer->to_string();
    }
    // Only the right end is written by our proxies; whatever lies left of the first untrusted
    // address is the client's own text and is never read.
    const auto chain = entries(request, proxies.header);
    std::optional<address> nearest;
    for (auto entry = chain.rbegin(); entry != chain.rend(); ++entry) {
        const auto ip = addressWithPort(*entry);
        if (!ip) {
            return peer->to_string();
        }
        if (!trusted(*ip)) {
            return ip->to_string();
        }
        nearest = ip;
    }
    // Every hop is a trusted proxy: the request began at the farthest of them.
    return nearest ? nearest->to_string() : peer->to_string();
}

}  // namespace devserver
