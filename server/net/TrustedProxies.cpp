/*
 * Parses the settings that say which proxies are trusted and which header they write, and tests
 * addresses against the resulting ranges. A proxy list is split at commas, each part is cut at its
 * slash, and the address and prefix length become an AddressRange. The small text helpers return
 * views into their input, so that text must outlive the results.
 */
#include "server/net/TrustedProxies.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace devserver {
namespace {

using boost::asio::ip::address;

address normalized(const address& ip) {
    if (ip.is_v6() && ip.to_v6().is_v4_mapped()) {
        return boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, ip.to_v6());
    }
    return ip;
}

}  // namespace

std::string_view trimSpaces(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

std::vector<std::string_view> splitList(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    while (true) {
        const auto at = text.find(separator);
        // Without a further separator, at is npos and substr takes the rest. Empty parts are kept:
        // "a,,b" gives three, and an empty text gives one.
        parts.push_back(trimSpaces(text.substr(0, at)));
        if (at == std::string_view::npos) {
            return parts;
        }
        text.remove_prefix(at + 1);
    }
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::optional<address> parseAddress(std::string_view text) {
    boost::system::error_code error;
    const auto ip = boost::asio::ip::make_address(std::string(text), error);
    if (error) {
        return std::nullopt;
    }
    return normalized(ip);
}

bool isPortNumber(std::string_view text) {
    // Checks the form alone: 99999 passes, so a caller that needs a range must compare the value.
    // Five digits at most also keep a later stoul from overflowing.
    return !text.empty() && text.size() <= 5 &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

bool AddressRange::contains(const address& ip) const {
    // Families never match each other, and past this check both byte lists have the same length.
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

std::vector<AddressRange> parseProxyList(const std::string& text) {
    std::vector<AddressRange> proxies;
    // An empty text or a trailing comma yields an empty part, which is no address and so throws.
    for (const std::string_view part : splitList(text, ',')) {
        const auto slash = part.find('/');
        const auto ip = parseAddress(part.substr(0, slash));
        const auto problem = [&] {
            return std::invalid_argument("not an IP address or network: \"" + std::string(part) +
                                         "\"");
        };
        if (!ip) {
            throw problem();
        }
        const unsigned fullBits = ip->is_v4() ? 32 : 128;
        unsigned bits = fullBits;
        if (slash != std::string_view::npos) {
            const auto digits = part.substr(slash + 1);
            if (!isPortNumber(digits) || std::stoul(std::string(digits)) > fullBits) {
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

}  // namespace devserver
