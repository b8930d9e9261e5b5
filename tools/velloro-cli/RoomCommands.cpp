#include "RoomCommands.h"

#include <iostream>
#include <memory>
#include <optional>

#include "bridge/Connection.h"
#include "bridge/Multiplayer.h"

namespace velloro_cli {
namespace {

using velloro::Connection;
using velloro::Message;
using velloro::VelloroError;

struct JoinOptions {
    std::string roomId;
    std::string roomType;
    bool create = false;
    std::vector<Message> toSend;
    std::optional<long> count;
};

std::optional<JoinOptions> parseJoin(const std::vector<std::string>& args) {
    if (args.size() < 2) {
        std::cerr << "join needs ROOM_ID and ROOM_TYPE\n";
        return std::nullopt;
    }
    JoinOptions options{args[0], args[1]};
    for (std::size_t i = 2; i < args.size(); ++i) {
        if (args[i] == "--create") {
            options.create = true;
        } else if (args[i] == "--send" && i + 1 < args.size()) {
            const std::string& spec = args[++i];
            const std::size_t equals = spec.find('=');
            options.toSend.push_back(
                equals == std::string::npos
                    ? Message(spec)
                    : Message(spec.substr(0, equals), spec.substr(equals + 1)));
        } else if (args[i] == "--count" && i + 1 < args.size()) {
            try {
                options.count = std::stol(args[++i]);
            } catch (const std::exception&) {
                std::cerr << "--count needs a number\n";
                return std::nullopt;
            }
        } else {
            std::cerr << "unknown join option " << args[i] << "\n";
            return std::nullopt;
        }
    }
    return options;
}

std::string line(const Message& message) {
    std::string text = message.type();
    for (std::size_t i = 0; i < message.length(); ++i) {
        text += "\t" + message.getString(i);
    }
    return text;
}

}  // namespace

int joinRoom(Session& session, const std::vector<std::string>& args) {
    const auto options = parseJoin(args);
    if (!options) {
        return 2;
    }
    bool done = false;
    int status = 0;
    long received = 0;
    std::shared_ptr<Connection> connection;
    const auto onError = [&](const VelloroError& error) {
        Session::printError(error);
        status = 1;
        done = true;
    };
    const auto onJoin = [&](std::shared_ptr<Connection> joined) {
        connection = joined;
        std::cerr << "joined " << joined->roomId() << "\n";
        joined->addMessageHandler("*", [&](const Message& message) {
            std::cout << line(message) << std::endl;
            if (options->count && ++received >= *options->count) {
                done = true;
            }
        });
        joined->addDisconnectHandler([&] {
            std::cerr << "the server ended the link\n";
            done = true;
        });
        for (const Message& message : options->toSend) {
            joined->sendMessage(message);
        }
        if (options->count && *options->count <= 0) {
            done = true;
        }
    };
    auto& rooms = session.client().multiplayer();
    if (options->create) {
        rooms.createJoinRoom(options->roomId, options->roomType, true, {}, {}, onJoin, onError);
    } else {
        rooms.joinRoom(options->roomId, {}, onJoin, onError);
    }
    session.runUntil(done);
    if (connection) {
        connection->disconnect();
    }
    return status;
}

}  // namespace velloro_cli
