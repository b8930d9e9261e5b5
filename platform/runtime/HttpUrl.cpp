/*
 * Splits an http or https address into its scheme, host, port and request target, and joins those
 * parts again for the Host header and the connection pool's key. Parsing narrows views of the
 * given text step by step and returns empty at the first part that does not fit. The two builders
 * rely on the form parsing leaves behind: a host without brackets and a port that is filled in.
 */
#include "platform/runtime/HttpUrl.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "platform/runtime/ControlCharacters.h"

namespace platform::runtime {
namespace {

// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char above 127 can be.
std::string lowerCase(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

// A request line cannot carry spaces or control characters.
bool isSendable(std::string_view text) {
    return std::none_of(text.begin(), text.end(),
                        [](unsigned char c) { return c == ' ' || isControlCharacter(c); });
}

// Reads into an unsigned so that 65536 is seen as too large instead of wrapping to 0. The end
// check refuses trailing text such as "80a".
std::optional<std::uint16_t> parsePort(std::string_view text) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value == 0 ||
        value > 65535) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

std::uint16_t defaultPort(bool secure) {
    return secure ? 443 : 80;
}

}  // namespace

std::optional<HttpUrl> HttpUrl::parse(std::string_view url) {
    if (!isSendable(url)) {
        return std::nullopt;
    }
    const std::size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string_view::npos) {
        return std::nullopt;
    }
    HttpUrl result;
    const std::string scheme = lowerCase(url.substr(0, schemeEnd));
    if (scheme != "http" && scheme != "https") {
        return std::nullopt;
    }
    result.secure = scheme == "https";

    std::string_view rest = url.substr(schemeEnd + 3);
    // Cut before the authority is looked for, so that a '/', '?' or '@' in the fragment plays no
    // part.
    rest = rest.substr(0, rest.find('#'));
    const std::size_t authorityEnd = rest.find_first_of("/?");
    std::string_view authority = rest.substr(0, authorityEnd);
    const std::string_view target =
        authorityEnd == std::string_view::npos ? std::string_view() : rest.substr(authorityEnd);
    if (authority.find('@') != std::string_view::npos) {
        return std::nullopt;  // credentials in an address are not sent
    }

    std::string_view host = authority;
    std::string_view port;
    if (authority.starts_with('[')) {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) {
            return std::nullopt;
        }
        // "[::1]:8080" gives the host "::1" and leaves ":8080", whose colon must be followed by
        // something.
        host = authority.substr(1, close - 1);
        const std::string_view after = authority.substr(close + 1);
        if (!after.empty() && (!after.starts_with(':') || after.size() == 1)) {
            return std::nullopt;
        }
        port = after.empty() ? after : after.substr(1);
    } else if (const std::size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
        // Further down an empty port means that none was given, so "host:" has to be refused here.
        if (port.empty()) {
            return std::nullopt;
        }
    }
    if (host.empty()) {
        return std::nullopt;
    }
    result.host = lowerCase(host);
    if (port.empty()) {
        result.port = defaultPort(result.secure);
    } else if (const std::optional<std::uint16_t> number = parsePort(port)) {
        result.port = *number;
    } else {
        return std::nullopt;
    }
    result.target = target.starts_with('/') ? std::string(target) : "/" + std::string(target);
    return result;
}

namespace {

// Without brackets, "::1" with port 8080 would read "::1:8080".
std::string bracketed(const std::string& host) {
    return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

}  // namespace

std::string HttpUrl::hostHeader() const {
    return port == defaultPort(secure) ? bracketed(host)
                                       : bracketed(host) + ":" + std::to_string(port);
}

std::string HttpUrl::poolKey() const {
    return std::string(secure ? "https://" : "http://") + bracketed(host) + ":" +
           std::to_string(port);
}

}  // namespace platform::runtime
