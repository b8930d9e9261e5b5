/*
 * Joins a multiplayer room, prints what arrives and sends what the command line or standard input
 * gives. Parsing only fills a JoinOptions and stores a closure in `chosen`; joinRoom runs later,
 * on the signed-in session. From then on callbacks drive the work, and they end it by setting one
 * `done` flag that the session's loop watches. When no count is given, StdinLines reads on a
 * second thread but posts every line back to the runtime, so the reader never touches the
 * connection. messageFromLine and messageToJson translate between text lines and messages.
 */
#include "RoomCommands.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

#include <velloro/velloro.h>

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
    // Empty means no limit, and then standard input is read; 0 is a real value that means leaving
    // right after the join.
    std::optional<long> count;
};

// Reads standard input line by line on a thread of its own and hands each line, and the end of
// the input, to the runtime's thread. A terminal, a pipe and a file all serve. The reader waits
// on the input and on a pipe of its own, so that it stops at once when the command ends with
// the input still open; what it posted and has not run by then is dropped.
class StdinLines {
  public:
    StdinLines(velloro::Runtime& runtime, std::function<void(const std::string&)> onLine,
               std::function<void()> onEnd)
        : runtime_(runtime),
          handlers_(std::make_shared<Handlers>(Handlers{std::move(onLine), std::move(onEnd)})) {
        if (::pipe(stop_) != 0) {
            throw std::runtime_error("cannot make the pipe that stops the reader");
        }
        // The thread starts last because read() polls stop_[0] and posts copies of handlers_, so
        // both must be ready by then.
        reader_ = std::thread([this] { read(); });
    }
    // Must run on the runtime's thread, since it writes `live`. The byte wakes the poll in read(),
    // and the pipe may only be closed after the join, while no thread polls it any more. Closures
    // already posted hold their own share of Handlers, so they can still run later, find `live`
    // false and do nothing.
    ~StdinLines() {
        const char stop = 1;
        [[maybe_unused]] const auto written = ::write(stop_[1], &stop, 1);
        reader_.join();
        ::close(stop_[0]);
        ::close(stop_[1]);
        handlers_->live = false;
    }
    // The thread works on `this` and the object owns two descriptors, so a copy would close them
    // twice.
    StdinLines(const StdinLines&) = delete;
    StdinLines& operator=(const StdinLines&) = delete;

  private:
    struct Handlers {
        std::function<void(const std::string&)> onLine;
        std::function<void()> onEnd;
        bool live = true;  // read and written on the runtime's thread only
    };

    // Collects bytes until a newline completes a line, since one read may hold several lines or
    // part of one: "a 1\nb" followed by " 2\n" hands on "a 1" and then "b 2".
    void read() {
        std::string pending;
        char buffer[4096];
        for (;;) {
            pollfd watched[] = {{STDIN_FILENO, POLLIN, 0}, {stop_[0], POLLIN, 0}};
            if (::poll(watched, 2, -1) < 0) {
                if (errno == EINTR) {
                    continue;
                }
                // A poll that fails for another reason than a signal counts as the end of the
                // input: the rest is handed on and onEnd still runs.
                break;
            }
            // The stop is looked at before the input, so it wins when both are ready. Returning
            // here skips the unfinished line and onEnd.
            if (watched[1].revents != 0) {
                return;
            }
            // The poll had no time limit and the stop pipe is quiet, so standard input has data,
            // its end or an error to report. Reading once per poll keeps the thread from blocking
            // where the stop could not reach it.
            const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                break;
            }
            pending.append(buffer, static_cast<std::size_t>(got));
            for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
                hand(pending.substr(0, end));
                pending.erase(0, end + 1);
            }
        }
        // A last line without its newline is a line all the same.
        if (!pending.empty()) {
            hand(pending);
        }
        // Posted after the last line, from the same thread, and guarded by `live` like the lines.
        runtime_.post([handlers = handlers_] {
            if (handlers->live) {
                handlers->onEnd();
            }
        });
    }

    void hand(std::string line) {
        runtime_.post([handlers = handlers_, line = std::move(line)] {
            if (handlers->live) {
                handlers->onLine(line);
            }
        });
    }

    velloro::Runtime& runtime_;
    std::shared_ptr<Handlers> handlers_;
    int stop_[2] = {-1, -1};
    std::thread reader_;
};

}  // namespace

nlohmann::json messageToJson(const Message& message) {
    nlohmann::json values = nlohmann::json::array();
    for (const velloro::MessageValue& value : message.values()) {
        if (const double* number = value.number()) {
            // Whole numbers print as such ("7", not "7.0"), as they were most likely sent.
            const bool whole = std::trunc(*number) == *number && std::abs(*number) < 9.0e15;
            // Below 9.0e15 a whole double fits a 64-bit integer exactly. NaN is unequal to itself
            // and infinity fails the size test, so both take the other branch, where the JSON
            // library prints them as null.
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

// The first word is the type and the rest is read as JSON values one after another: chat "hi" 7
// [1,255] gives the type chat with a text, a number and two bytes. `error` is written only when
// nothing is returned.
std::optional<Message> messageFromLine(const std::string& line, std::string& error) {
    std::istringstream in(line);
    std::string type;
    if (!(in >> type)) {
        error = "a message needs a type";
        return std::nullopt;
    }
    Message message(type);
    // Skipping white space before the peek makes trailing blanks, or the carriage return of a CRLF
    // line, end the loop instead of failing as a broken value.
    while (in >> std::ws && in.peek() != std::char_traits<char>::eof()) {
        nlohmann::json value;
        try {
            in >> value;
        } catch (const nlohmann::json::exception&) {
            error = "a value is not JSON";
            return std::nullopt;
        }
        if (value.is_number()) {
            // Whole numbers are added as doubles too, so 7 and 7.0 make the same message.
            message.add(value.get<double>());
        } else if (value.is_boolean()) {
            message.add(value.get<bool>());
        } else if (value.is_string()) {
            message.add(value.get<std::string>());
        } else if (value.is_array() && std::all_of(value.begin(), value.end(), [](const auto& b) {
                       // An element such as -1 or 1.5 is not an unsigned integer and refuses the
                       // whole list. An empty list passes and becomes an empty byte array.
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
    // The callbacks below hold these locals by reference, which works because runUntil keeps this
    // frame alive until `done` is set. The line reader is declared after them and so is destroyed
    // first, before anything its handlers use.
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
        stdinLines.emplace(
            session.runtime(),
            [&](const std::string& text) {
                // Blank lines are passed over without a complaint; the carriage return is in the
                // set for input with CRLF line ends.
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
    };
    const auto onJoin = [&](std::shared_ptr<Connection> joined) {
        // Stored first, because the line handler and the disconnect handler both look at it.
        connection = joined;
        std::cout << nlohmann::json{{"joined", joined->roomId()}}.dump() << std::endl;
        joined->addMessageHandler("*", [&](const Message& message) {
            // Messages that came in one read with the last one counted are still handed on
            // before the loop stops: past the count they are not printed.
            if (done) {
                return;
            }
            // std::endl flushes, so a script on the other end of a pipe gets each message as it
            // comes.
            std::cout << messageToJson(message).dump() << std::endl;
            // Messages are counted only when a count was given: with 2, the second message is
            // printed and then ends the loop.
            if (options->count && ++received >= *options->count) {
                done = true;
            }
        });
        joined->addDisconnectHandler([&] {
            // Once the work is done the end of the link is expected, so it prints nothing and
            // leaves the status alone.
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
            // With a count of 3 and one message in, this adds "after 1 of 3 messages" and the
            // status becomes 1. Without a count, a link that ends between messages leaves the
            // status at 0.
            if (options->count && received < *options->count) {
                std::cerr << " after " << received << " of " << *options->count << " messages";
                status = 1;
            }
            std::cerr << "\n";
            done = true;
        });
        // These go out before the reader is started, so they precede anything typed.
        for (const Message& message : options->toSend) {
            joined->sendMessage(message);
        }
        if (!options->count) {
            watchStdin();
        }
        // With a count of 0 the loop must end here: the message handler would set `done` only once
        // a first message came.
        if (options->count && *options->count <= 0) {
            done = true;
        }
    };
    auto& rooms = session.client().multiplayer();
    // The room type is used only when creating; a plain join goes by the id alone.
    if (options->create) {
        rooms.createJoinRoom(options->roomId, options->roomType, true, {}, {}, onJoin, onError);
    } else {
        rooms.joinRoom(options->roomId, {}, onJoin, onError);
    }
    session.runUntil(done);
    // Still empty when the join failed.
    if (connection) {
        connection->disconnect();
    }
    return status;
}

}  // namespace

// The options are shared because the callbacks and the chosen command use them after this function
// returns. `chosen` is held by reference and must still exist when the command line is parsed.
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
                // Only the first equals sign splits: "chat=a=b" is the type chat with the text
                // "a=b", "chat=" carries an empty text, and "chat" has no value at all.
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
