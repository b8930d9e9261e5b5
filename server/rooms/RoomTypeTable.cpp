/*
 * Builds the room types as a table at compile time and finds a row by name, with a separate
 * default row for names that match none.
 */
#include "server/rooms/RoomTypeTable.h"

#include <array>

#include "bridge/RoomTypes.h"
#include "server/rooms/EchoLogic.h"
#include "server/rooms/MatchClassicLogic.h"
#include "server/rooms/PlayLogic.h"
#include "server/rooms/RelayLogic.h"

namespace devserver {
namespace {

// Gives each row a plain function pointer, which a constexpr table can hold. Each call makes a new
// logic object.
template <typename Logic>
std::unique_ptr<RoomLogic> logicOf() {
    return std::make_unique<Logic>();
}

// clang-format off
constexpr std::array kRoomTypes{
    //       name                               capacity  matchmaking  logic
    RoomType{velloro::rooms::kServiceRoomType,  1000,     true,        logicOf<MatchClassicLogic>},
    RoomType{velloro::rooms::kMatchRoomType,    2,        false,       logicOf<PlayLogic>},
    RoomType{kEchoRoomType,                     50,       false,       logicOf<EchoLogic>},
};
// Kept outside kRoomTypes, so roomTypes() does not list it.
constexpr RoomType kDefaultRoomType{"",         50,       false,       logicOf<RelayLogic>};
// clang-format on

constexpr bool namesAreUnique() {
    for (std::size_t i = 0; i < kRoomTypes.size(); ++i) {
        // Starting at i + 1 compares each pair once and no row with itself: (0,1), (0,2), (1,2)
        // for three rows.
        for (std::size_t j = i + 1; j < kRoomTypes.size(); ++j) {
            if (kRoomTypes[i].name == kRoomTypes[j].name) {
                return false;
            }
        }
    }
    return true;
}
static_assert(namesAreUnique(), "each room type has one row");

}  // namespace

std::span<const RoomType> roomTypes() {
    return kRoomTypes;
}

const RoomType& roomTypeOf(std::string_view name) {
    for (const RoomType& type : kRoomTypes) {
        if (type.name == name) {
            return type;
        }
    }
    return kDefaultRoomType;
}

}  // namespace devserver
