#include "server/http/ClientAddress.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace devserver {
namespace {

using boost::asio::ip::address;

// An address as proxies write it: bare, "[v6]", "[v6]:port" or "v4:port".
std::optional<address> addressWithPort(std::string_view text) {
    if (text.starts_with('[')) {
        const auto close = text.find(']');
        if (close == std::string_view::npos) {
            return std::nullopt;
        }
        const auto rest = text.substr(close + 1);
        if (!rest.empty() && !(rest.starts_with(':') && isPortNumber(rest.substr(1)))) {
            return std::nullopt;
        }
        const auto ip = parseAddress(text.substr(1, close - 1));
        return ip && ip->is_v6() ? ip : std::nullopt;
    }
    if (const auto ip = parseAddress(text)) {
        return ip;
    }
    const auto colon = text.rfind(':');
    if (colon == std::string_view::npos || !isPortNumber(text.substr(colon + 1))) {
        return std::nullopt;
    }
    const auto ip = parseAddress(text.substr(0, colon));
    return ip && ip->is_v4() ? ip : std::nullopt;
}

// The node of one element of a Forwarded header ("for=...;proto=https"): its "for" value,
// unquoted; empty when it has none.
std::string_view forwardedFor(std::string_view element) {
    for (const std::string_view pair : splitList(element, ';')) {
        const auto equals = pair.find('=');
        if (equals == std::string_view::npos ||
            !equalsIgnoringCase(trimSpaces(pair.substr(0, equals)), "for")) {
            continue;
        }
        std::string_view node = trimSpaces(pair.substr(equals + 1));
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
    for (auto [field, end] = request.equal_range(asBeast(name)); field != end; ++field) {
        for (const std::string_view part : splitList(asStd(field->value()), ',')) {
            all.push_back(header == ForwardedHeader::Forwarded ? forwardedFor(part) : part);
        }
    }
    return all;
}

}  // namespace

std::string clientAddress(const std::string& peerAddress, const ServerRequest& request,
                          const ProxySettings& proxies) {
    const auto peer = parseAddress(peerAddress);
    const auto trusted = [&](const address& ip) {
        return std::any_of(proxies.trustedProxies.begin(), proxies.trustedProxies.end(),
                           [&](const AddressRange& range) { return range.contains(ip); });
    };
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
