/*
 * Copies a listed room's message into a value that no longer depends on it, and formats that value
 * as a tab-aligned text dump.
 */
#include "bridge/RoomInfo.h"

#include <algorithm>
#include <utility>

#include "bridge/generated/messages/multiplayer.pb.h"
#include "bridge/utils/Converter.h"
#include "platform/runtime/Log.h"

namespace velloro {

using platform::runtime::Log;

RoomInfo::RoomInfo(std::string id, std::string roomType, int onlineUsers, ValueMap data)
    : id_(std::move(id)),
      roomType_(std::move(roomType)),
      onlineUsers_(onlineUsers),
      data_(std::move(data)) {}

RoomInfo RoomInfo::fromMessage(const messages::RoomInfo& message) {
    return RoomInfo(message.id(), message.room_type(), message.online_users(),
                    Converter::toKeyValueObject(message.room_data()));
}

const std::string& RoomInfo::serverType() const {
    Log::debug("serverType is deprecated, please use roomType.");
    return roomType_;
}

// Refers to the same map as data(), so the reference lasts only as long as this object.
const ValueMap& RoomInfo::initData() const {
    Log::debug("initData is deprecated, please use data.");
    return data_;
}

// Reads data_ directly, since going through initData() would log a deprecation note on each dump.
std::string RoomInfo::toString() const {
    std::string out = "[velloro.RoomInfo]\n";
    out += "id:\t\t\t\t" + id_ + "\n";
    out += "roomType:\t\t" + roomType_ + "\n";
    out += "onlineUsers:\t" + std::to_string(onlineUsers_) + "\n";
    out += "initData:\t\tId\t\t\t\t\t\tValue\n";
    out += "\t\t\t\t" + std::string(43, '-') + "\n";
    for (const auto& [key, value] : data_) {
        // Values line up in one column for keys of up to 19 characters.
        const auto padding =
            static_cast<std::size_t>(std::max(0, 5 - static_cast<int>(key.size() / 4)));
        // With tab stops every 4 columns, an 8-character key gets 3 + 1 tabs, so its value starts
        // 24 columns after the key, under "Value". The clamp at 0 stops a long key from giving a
        // negative count, which the cast would turn into a huge size.
        out += "\t\t\t\t" + key + std::string(padding, '\t') + "\t" + Converter::textForm(value) +
               "\n";
    }
    return out;
}

}  // namespace velloro
