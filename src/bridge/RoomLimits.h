#pragma once

#include <cstdint>

#include "bridge/Export.h"

namespace velloro {

// What a room connection waits for and accepts. A time of 0 waits as long as the system does.
struct VELLORO_API RoomLimits {
    // Connecting to one server endpoint, measured on the event loop's clock.
    double connectMs = 10000;
    // From the connection's join message to the server's join result.
    double joinResultMs = 30000;
    // The most bytes of one received text or byte array: far more than any message of a game
    // needs, far less than a hostile server could make the client hold.
    std::uint64_t maxValueBytes = 1024 * 1024;
    // The most bytes of one received message (its bytes and the memory each of its values
    // takes), likewise.
    std::uint64_t maxMessageBytes = 4 * 1024 * 1024;
};

}  // namespace velloro
