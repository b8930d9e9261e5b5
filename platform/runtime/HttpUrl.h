#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::runtime {

// An http:// or https:// address taken apart for a request.
struct HttpUrl {
    bool secure = false;  // https
    std::string host;     // lower case; an IPv6 address without its brackets
    std::uint16_t port = 0;
    std::string target;  // path and query, at least "/"; the fragment is dropped

    // Empty for anything but a well-formed http or https address with a host.
    static std::optional<HttpUrl> parse(std::string_view url);

    // The value of the Host header: the host, and the port when it is not the scheme's default.
    std::string hostHeader() const;
    // Names the connection pool that requests to this address share: scheme, host and port.
    std::string poolKey() const;

    bool operator==(const HttpUrl&) const = default;
};

}  // namespace platform::runtime
