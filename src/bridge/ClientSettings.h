#pragma once

#include <memory>
#include <string>

#include "bridge/LocalBackend.h"
#include "bridge/RoomLimits.h"

namespace velloro {

class HttpTransport;
class LoopHandle;
class PopupHost;

// The values that address the backend, and the facilities the client posts and opens through.
// The addresses default to a velloro-devserver on this machine (velloro::localBackend).
struct ClientSettings {
    // The address of the backend API; its path is "/api". https://, or http:// on loopback.
    std::string apiBaseUrl = localBackend::apiBaseUrl();
    // The host (and port) of the backend's static files, reached over plain HTTP.
    std::string staticFileHost = localBackend::httpHost();
    // The host (and port) of the backend's Facebook popup page, reached over plain HTTP.
    std::string facebookPopupHost = localBackend::httpHost();
    // A PEM file of certificate authorities that HTTPS trusts besides the system's own (a
    // backend whose certificate a private CA signed); empty trusts the system's alone. Read by
    // velloro::Runtime, which makes the transport.
    std::string caFile;
    // Identifies the kind of client library to the backend.
    std::string clientAPI = "velloro-cpp";
    // Every channel of the client posts through this transport (shared keep-alive connections).
    std::shared_ptr<HttpTransport> transport;
    // Opens the popup sign-in page and its receiving channel; none refuses the popup sign-in.
    std::shared_ptr<PopupHost> popupHost;
    // The event loop that room connections run on (it must outlive the client), as a handle
    // that velloro::Runtime fills with its own loop; without one every room join fails once the
    // backend has answered.
    std::shared_ptr<const LoopHandle> eventLoop;
    // What room connections wait for and accept.
    RoomLimits roomLimits;
};

}  // namespace velloro
