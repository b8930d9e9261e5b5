#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bridge/Message.h"
#include "bridge/RoomLimits.h"
#include "bridge/Value.h"
#include "bridge/generated/VelloroError.h"
#include "bridge/utils/BinarySerializer.h"

namespace velloro {

class Client;
class LoopHandle;

// The address and port of a realtime server that hosts a room.
struct ServerEndpoint {
    // The host name or address of the server.
    std::string address;
    // Its TCP port.
    int port = 0;

    // Equal when address and port are.
    bool operator==(const ServerEndpoint&) const = default;
};

// The live link to one room on a realtime room server. It tries the server endpoints one after
// another, joins with the join key, then hands every received message to the handlers registered
// for its type, sends the user's messages and tells when the server ends the link. One error
// handler receives every failure of the whole life of the connection.
//
// A connection stays alive while its socket can still tell it something, even after its user
// dropped it; once the link has ended it goes with its last holder.
class Connection : public std::enable_shared_from_this<Connection> {
  public:
    // Receives the connection once the server has let it into the room.
    using JoinCallback = std::function<void(std::shared_ptr<Connection>)>;
    // Receives a message of the type it was registered for.
    using MessageHandler = std::function<void(const Message&)>;
    // A registered message handler; removing it needs the same reference.
    using MessageHandlerRef = std::shared_ptr<const MessageHandler>;
    // Runs when the server ends the link.
    using DisconnectHandler = std::function<void()>;
    // A registered disconnect handler; removing it needs the same reference.
    using DisconnectHandlerRef = std::shared_ptr<const DisconnectHandler>;

    // The most bytes of received data kept for error reports.
    static constexpr std::size_t RECEIVED_RECORD_LIMIT = 1024 * 100;

    // What a connection is made from; every field has a default, so that a designated
    // initializer names only what it sets.
    struct Options {
        // The event loop the link runs on; it must be set.
        std::shared_ptr<const LoopHandle> loop = {};
        // Receives the error reports; without one nothing is reported.
        std::shared_ptr<Client> client = {};
        // The room's id as the room service gave it.
        std::string roomId = {};
        // The key that the join message carries.
        std::string joinKey = {};
        // The servers to try, one after another.
        std::vector<ServerEndpoint> endpoints = {};
        // Sent with the join, each value in its text form.
        std::optional<ValueMap> joinData = {};
        // Receives the connection once the server has let it in.
        JoinCallback joinCallback = {};
        // Receives every failure of the connection's life.
        ErrorCallback errorHandler = {};
        // A development server ("host:port") that every attempt goes to instead of an endpoint.
        std::optional<std::string> developmentServer = {};
        // What the link waits for and accepts.
        RoomLimits limits = {};
    };

    // Made by the room service once the backend has named the room's servers; connects at once.
    static std::shared_ptr<Connection> create(Options options);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // The connections that are still alive, in the order they were made.
    static std::vector<std::shared_ptr<Connection>> connections();

    // The room's id as the room service gave it.
    const std::string& roomId() const { return roomId_; }

    // Calls the handler for every received message of this type; "*" or none means every type.
    MessageHandlerRef addMessageHandler(std::optional<std::string> type, MessageHandler handler);
    // Registers a handler made earlier (the same one may be registered more than once).
    void addMessageHandler(std::optional<std::string> type, MessageHandlerRef handler);
    // Removes the first registration of this handler under this type; nothing when there is none.
    void removeMessageHandler(std::optional<std::string> type, const MessageHandlerRef& handler);
    // Calls the handler, without arguments, when the server ends the link.
    DisconnectHandlerRef addDisconnectHandler(DisconnectHandler handler);
    // Registers a disconnect handler made earlier.
    void addDisconnectHandler(DisconnectHandlerRef handler);
    // Removes the first registration of this handler; nothing when there is none.
    void removeDisconnectHandler(const DisconnectHandlerRef& handler);

    // A handler that receives, after the message, its first N values as getObject gives them:
    // none for the ones the message does not hold.
    template <std::size_t N, typename Handler>
    static MessageHandler withValues(Handler handler) {
        return [handler = std::move(handler)](const Message& message) {
            callWithValues(handler, message, std::make_index_sequence<N>());
        };
    }

    // Builds a message from the type and values and sends it.
    template <typename... Values>
    void send(std::string type, Values&&... values) {
        sendMessage(createMessage(std::move(type), std::forward<Values>(values)...));
    }
    // Encodes the message and writes it; without an open link it fails with code 2.
    void sendMessage(const Message& message);
    // Builds a message without sending it.
    template <typename... Values>
    static Message createMessage(std::string type, Values&&... values) {
        return Message(std::move(type), std::forward<Values>(values)...);
    }

    // Closes the link once the messages already sent are written; the disconnect handlers do not
    // run. Nothing when it is not open.
    void disconnect();
    // Whether the link is open.
    bool connected() const;
    // Whether the server ended the link with a message begun and not completed: what it sent
    // last was cut off.
    bool endedMidMessage() const { return endedMidMessage_; }

    // Base64 of the bytes (standard alphabet, "=" padding, no line breaks).
    static std::string encode(std::span<const std::uint8_t> bytes);

  private:
    struct Attempt;
    struct Sockets;
    struct Registration {
        std::optional<std::string> type;
        MessageHandlerRef handler;
    };

    explicit Connection(Options options);

    template <typename Handler, std::size_t... Index>
    static void callWithValues(const Handler& handler, const Message& message,
                               std::index_sequence<Index...>) {
        handler(message, message.getObject(Index)...);
    }

    void start();
    void startAttempt();
    void onConnected(const std::shared_ptr<Attempt>& attempt);
    void onData(const std::shared_ptr<Attempt>& attempt);
    // Keeps received bytes for error reports, up to RECEIVED_RECORD_LIMIT.
    void record(std::span<const std::uint8_t> bytes);
    void onClosed(const std::shared_ptr<Attempt>& attempt);
    void onIoError(const std::shared_ptr<Attempt>& attempt, const std::string& text);
    void onSecurityError(const std::shared_ptr<Attempt>& attempt, const std::string& text);
    void dispose(Attempt& attempt);
    void awaitJoinResult(const std::shared_ptr<Attempt>& attempt);
    void stopWaitingForJoinResult();
    void handleMessage(const Message& message);
    void handleJoinResult(const Message& result);
    void fail(const std::string& text, int code);
    void guarded(std::string_view label, const std::function<void()>& call);
    bool hasDevelopmentServer() const;

    std::shared_ptr<const LoopHandle> loop_;
    std::shared_ptr<Client> client_;
    std::string roomId_;
    std::string joinKey_;
    std::vector<ServerEndpoint> endpoints_;
    std::optional<ValueMap> joinData_;
    JoinCallback joinCallback_;
    ErrorCallback errorHandler_;
    std::optional<std::string> developmentServer_;
    RoomLimits limits_;
    std::optional<std::uint64_t> joinTimer_;
    std::uint64_t loopShutdownHandler_ = 0;
    // The socket of the latest attempt and the open one.
    std::unique_ptr<Sockets> sockets_;
    BinarySerializer decoder_;
    std::vector<Registration> messageHandlers_;
    std::vector<DisconnectHandlerRef> disconnectHandlers_;
    std::vector<std::uint8_t> received_;
    // Bytes of a read that a raising handler interrupted, fed before the next read.
    std::vector<std::uint8_t> unread_;
    bool reporting_ = true;
    // The loop has ended: the connection keeps no socket and no longer reaches the loop.
    bool loopEnded_ = false;
    bool endedMidMessage_ = false;
};

}  // namespace velloro
