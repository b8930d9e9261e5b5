#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string_view>

#include "server/rooms/RoomLogic.h"

namespace devserver {

// A room type that the devserver runs. A type is one row of the table in RoomTypeTable.cpp plus
// its logic; a type that no row names is a room of the default row.
struct RoomType {
    // The name clients give (empty for the default row).
    std::string_view name;
    // The most players a room of the type holds.
    std::size_t capacity = 0;
    // Whether it is the matchmaking type: only its room may have the service room's id, so that
    // no player can make that room one of their own.
    bool matchmaking = false;
    // Makes the logic of one room of the type.
    std::unique_ptr<RoomLogic> (*makeLogic)() = nullptr;
};

// The rows of the table, each type once.
std::span<const RoomType> roomTypes();
// The row of a type: its own, or the default row (50 players, each message relayed to the
// others) for a type that no row names.
const RoomType& roomTypeOf(std::string_view name);

}  // namespace devserver
