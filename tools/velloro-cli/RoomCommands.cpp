#include "RoomCommands.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>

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

// Reads standard input line by line on the session's loop and hands each line on.
class StdinLines {
  public:
    StdinLines(boost::asio::io_context& io, std::function<void(const std::string&)> onLine,
               std::function<void()> onEnd)
        : input_(io, ::dup(STDIN_FILENO)), onLine_(std::move(onLine)), onEnd_(std::move(onEnd)) {
        readNext();
    }

  private:
    void readNext() {
        boost::asio::async_read_until(input_, buffer_, '\n',
                                      [this](const boost::system::error_code& failed, std::size_t) {
                                          std::istream in(&buffer_);
                                          std::string text;
                                          if (!failed && std::getline(in, text)) {
                                              onLine_(text);
                                              readNext();
                                          } else {
                                              onEnd_();
                                          }
                                      });
    }

    boost::asio::posix::stream_descriptor input_;
    boost::asio::streambuf buffer_;
    std::function<void(const std::string&)> onLine_;
    std::function<void()> onEnd_;
};

}  // namespace

nlohmann::json messageToJson(const Message& message) {
    nlohmann::json values = nlohmann::json::array();
    for (const velloro::MessageValue& value : message.values()) {
        if (const double* number = value.number()) {
            // Whole numbers print as such ("7", not "7.0"), as they were most likely sent.
            const bool whole = std::trunc(*number) == *number && std::abs(*number) < 9.0e15;
            if (whole) {
                values.push_back(static_cast<std::int64_t>(*number));
            } else {
                values.push_back(*number);
            }
        } else if (const bool* flag = value.boolean()) {
            values.push_back(*flag);
        } else if (const std::string* text = value.text()) {
            values.push_back(*text);
        } else if (const velloro::MessageBytes* bytes = value.bytes()) {
            values.push_back(*bytes);
        }
    }
    return {{"type", message.type()}, {"values", values}};
}

std::optional<Message> messageFromLine(const std::string& line, std::string& error) {
    std::istringstream in(line);
    std::string type;
    if (!(in >> type)) {
        error = "a message needs a type";
        return std::nullopt;
    }
    Message message(type);
    while (in >> std::ws && in.peek() != std::char_traits<char>::eof()) {
        nlohmann::json value;
        try {
            in >> value;
        } catch (const nlohmann::json::exception&) {
            error = "a value is not JSON";
            return std::nullopt;
        }
        if (value.is_number()) {
            message.add(value.get<double>());
        } else if (value.is_boolean()) {
            message.add(value.get<bool>());
        } else if (value.is_string()) {
            message.add(value.get<std::string>());
        } else if (value.is_array() && std::all_of(value.begin(), value.end(), [](const auto& b) {
                       return b.is_number_unsigned() && b.template get<unsigned>() <= 255;
                   })) {
            message.add(value.get<velloro::MessageBytes>());
        } else {
            error = "a value must be a number, a text, true/false or a list of bytes";
            return std::nullopt;
        }
    }
    return message;
}

namespace {

int joinRoom(Session& session, const JoinOptions* options) {
    bool done = false;
    int status = 0;
    long received = 0;
    std::shared_ptr<Connection> connection;
    const auto onError = [&](const VelloroError& error) {
        Session::printError(error);
        status = 1;
        done = true;
    };
    // Lines typed before the join completes wait in the pipe until then.
    std::optional<StdinLines> stdinLines;
    const auto watchStdin = [&] {
        try {
            stdinLines.emplace(
                session.loop().io(),
                [&](const std::string& text) {
                    if (text.find_first_not_of(" \t\r") == std::string::npos) {
                        return;
                    }
                    std::string error;
                    if (auto message = messageFromLine(text, error); message && connection) {
                        connection->sendMessage(*message);
                    } else if (!message) {
                        std::cerr << "not sent: " << error << "\n";
                    }
                },
                [&] { done = true; });
        } catch (const boost::system::system_error&) {
            // A regular file cannot be watched by the loop; --send covers scripted use.
            std::cerr << "standard input is not a terminal or pipe; not reading it\n";
        }
    };
    const auto onJoin = [&](std::shared_ptr<Connection> joined) {
        connection = joined;
        std::cout << nlohmann::json{{"joined", joined->roomId()}}.dump() << std::endl;
        joined->addMessageHandler("*", [&](const Message& message) {
            // Messages that came in one read with the last one counted are still handed on
            // before the loop stops: past the count they are not printed.
            if (done) {
                return;
            }
            std::cout << messageToJson(message).dump() << std::endl;
            if (options->count && ++received >= *options->count) {
                done = true;
            }
        });
        joined->addDisconnectHandler([&] {
            if (done) {
                return;
            }
            std::cerr << "the server ended the link";
            // Short of the messages asked for, or with the last one cut off, the command did
            // not do its work: a script waiting for them learns it from the status.
            if (connection && connection->endedMidMessage()) {
                std::cerr << " in the middle of a message";
                status = 1;
            }
            if (options->count && received < *options->count) {
                std::cerr << " after " << received << " of " << *options->count << " messages";
                status = 1;
            }
            std::cerr << "\n";
            done = true;
        });
        for (const Message& message : options->toSend) {
            joined->sendMessage(message);
        }
        if (!options->count) {
            watchStdin();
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

}  // namespace

void addRoomCommands(CLI::App& app, Command& chosen) {
    auto options = std::make_shared<JoinOptions>();
    CLI::App* join = app.add_subcommand(
        "join",
        "joins a room; prints {\"joined\": ROOM_ID}, then each message as a JSON line, and "
        "sends each stdin line 'TYPE VALUE...' (JSON values)");
    join->add_option("ROOM_ID", options->roomId, "the room's id")->required();
    join->add_option("ROOM_TYPE", options->roomType, "the room's type")->required();
    join->add_flag("--create", options->create, "makes the room if it is missing");
    join->add_option_function<std::string>(
            "--send",
            [options](const std::string& given) {
                const std::size_t equals = given.find('=');
                options->toSend.push_back(
                    equals == std::string::npos
                        ? Message(given)
                        : Message(given.substr(0, equals), given.substr(equals + 1)));
            },
            "a message sent right after the join, its one value a text (repeatable)")
        ->type_name("TYPE[=TEXT]")
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    join->add_option_function<long>(
            "--count", [options](long count) { options->count = count; },
            "leaves after N messages and reads no stdin")
        ->type_name("N")
        ->check(CLI::NonNegativeNumber.description(""));
    join->callback([&chosen, options] {
        chosen = [options](Session& session) { return joinRoom(session, options.get()); };
    });
}

}  // namespace velloro_cli
