#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Where a velloro-devserver on this machine answers when it runs with its default settings. The
// devserver's defaults are these, and so are the defaults of a client's settings, so that a
// program and the devserver reach each other with no settings at all.
namespace velloro::localBackend {

// The address the devserver listens on.
inline constexpr std::string_view kHost = "127.0.0.1";
// The port of the API, the static files and the social stand-in (plain HTTP).
inline constexpr std::uint16_t kHttpPort = 8180;
// The realtime room port.
inline constexpr std::uint16_t kRoomPort = 8184;

// The host and port of the HTTP port, as "127.0.0.1:8180".
inline std::string httpHost() {
    return std::string(kHost) + ":" + std::to_string(kHttpPort);
}

// An address on the HTTP port: "http://127.0.0.1:8180" followed by the path.
inline std::string httpUrl(std::string_view path) {
    return "http://" + httpHost() + std::string(path);
}

// The address of the API, the base that every call is posted below.
inline std::string apiBaseUrl() {
    return httpUrl("/api");
}

}  // namespace velloro::localBackend
