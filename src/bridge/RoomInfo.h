#pragma once

#include <string>

#include "bridge/Export.h"
#include "bridge/Value.h"
#include "bridge/generated/MessageTypes.h"

namespace velloro {

// A room as the room service lists it.
class VELLORO_API RoomInfo {
  public:
    // A room with its id, type, number of players in it and its data.
    RoomInfo(std::string id, std::string roomType, int onlineUsers, ValueMap data);
    // The value of a listed room; a later data pair with the same key replaces an earlier one.
    static RoomInfo fromMessage(const messages::RoomInfo& message);

    // The room id.
    const std::string& id() const { return id_; }
    // The room type.
    const std::string& roomType() const { return roomType_; }
    // The number of users in the room, as the server reports it.
    int onlineUsers() const { return onlineUsers_; }
    // The room data: texts by key.
    const ValueMap& data() const { return data_; }

    // The older name of roomType; notes in the debug log that it is deprecated.
    const std::string& serverType() const;
    // The older name of data; notes in the debug log that it is deprecated.
    const ValueMap& initData() const;

    // A dump of the id, the type, the user count and every data entry, one line each.
    std::string toString() const;

  private:
    std::string id_;
    std::string roomType_;
    int onlineUsers_ = 0;
    ValueMap data_;
};

}  // namespace velloro
