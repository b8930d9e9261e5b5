#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "bridge/Export.h"
#include "bridge/Value.h"
#include "bridge/generated/MessageTypes.h"
#include "bridge/generated/VelloroError.h"

namespace velloro::generated {

// The RPC layer of the room service: create (21), join (24), create-and-join (27) and list (30).
// Each call builds its args message, sends it on the session channel and hands the output message
// on, or turns the error message into a VelloroError for the error callback. An empty id or type
// text is left out of the args, for the backend to choose.
class VELLORO_API Multiplayer {
  public:
    explicit Multiplayer(std::shared_ptr<HTTPChannel> channel);
    virtual ~Multiplayer() = default;

    void createRoom(const std::optional<std::string>& roomId,
                    const std::optional<std::string>& roomType, bool visible,
                    const ValueMap& roomData, bool isDevRoom,
                    std::function<void(const messages::CreateRoomOutput&)> onOutput,
                    ErrorCallback onError);
    void joinRoom(const std::optional<std::string>& roomId, const ValueMap& joinData,
                  bool isDevRoom, std::function<void(const messages::JoinRoomOutput&)> onOutput,
                  ErrorCallback onError);
    void createJoinRoom(const std::optional<std::string>& roomId,
                        const std::optional<std::string>& roomType, bool visible,
                        const ValueMap& roomData, const ValueMap& joinData, bool isDevRoom,
                        std::function<void(const messages::CreateJoinRoomOutput&)> onOutput,
                        ErrorCallback onError);
    void listRooms(const std::optional<std::string>& roomType, const ValueMap& searchCriteria,
                   int resultLimit, int resultOffset, bool onlyDevRooms,
                   std::function<void(const messages::ListRoomsOutput&)> onOutput,
                   ErrorCallback onError);

  protected:
    const std::shared_ptr<HTTPChannel>& channel() const { return channel_; }

  private:
    std::shared_ptr<HTTPChannel> channel_;
};

}  // namespace velloro::generated
