#pragma once

// A player that a test scripts message by message: a signed-in client of the library that joins
// rooms, records everything that reaches it and sends what the test says.

#include <memory>
#include <string>
#include <vector>

#include "bridge/Client.h"
#include "bridge/Connection.h"
#include "bridge/Message.h"
#include "bridge/Multiplayer.h"
#include "bridge/generated/VelloroError.h"

namespace testsupport {

struct ScriptedPlayer {
    std::shared_ptr<velloro::Client> client;
    // A room service of the test's own making; empty, the player joins through the client's.
    std::unique_ptr<velloro::Multiplayer> multiplayer;
    // The room joined last.
    std::shared_ptr<velloro::Connection> connection;
    std::vector<velloro::Message> received;
    std::vector<velloro::VelloroError> errors;
    int joins = 0;

    ScriptedPlayer() = default;
    ScriptedPlayer(const ScriptedPlayer&) = delete;
    ScriptedPlayer& operator=(const ScriptedPlayer&) = delete;
    // The room's handlers point here, so the room is left first.
    ~ScriptedPlayer() {
        if (connection) {
            connection->disconnect();
        }
    }

    velloro::Multiplayer& rooms() { return multiplayer ? *multiplayer : client->multiplayer(); }

    // Joins the room (making it if needed) and keeps the connection; every message is recorded,
    // and so is a refusal.
    void createJoin(const std::string& roomId, const std::string& roomType) {
        rooms().createJoinRoom(
            roomId, roomType, false, {}, {},
            [this](std::shared_ptr<velloro::Connection> joined) {
                ++joins;
                connection = joined;
                joined->addMessageHandler(
                    "*", [this](const velloro::Message& message) { received.push_back(message); });
            },
            [this](const velloro::VelloroError& error) { errors.push_back(error); });
    }

    // The first received message of this type, if any.
    const velloro::Message* find(const std::string& type) const {
        for (const auto& message : received) {
            if (message.type() == type) {
                return &message;
            }
        }
        return nullptr;
    }

    // The received messages as "type:first value" texts, oldest first.
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const auto& message : received) {
            out.push_back(message.type() + ":" +
                          (message.length() > 0 ? message.getString(0) : std::string()));
        }
        return out;
    }
};

}  // namespace testsupport
