/*
 * Runs one room connection over TCP, from the first connection attempt to the disconnect handlers.
 * Endpoints are tried one after another until a socket connects; then the join message goes out
 * and a timer waits for the answer. Arriving bytes go through the decoder, which calls back into
 * handleMessage for the join result and the application's handlers. Socket events, the join timer
 * and shutdown all come from the one event loop, and each attempt carries a flag that makes its
 * late events harmless. Failures meet in fail, which calls the error handler or throws.
 */
#include "bridge/Connection.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

#include "bridge/Client.h"
#include "bridge/LoopHandle.h"
#include "bridge/generated/ErrorCodes.h"
#include "bridge/utils/Converter.h"
#include "bridge/utils/RoomProtocol.h"
#include "platform/runtime/EventLoop.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/TcpSocket.h"

namespace velloro {
namespace {

using platform::runtime::Log;
using platform::runtime::logLine;
using platform::runtime::TcpSocket;

// Every connection ever made that is still alive; the dead ones are pruned as new ones come.
std::vector<std::weak_ptr<Connection>>& registry() {
    // The weak references let the list name connections without keeping them alive.
    static std::vector<std::weak_ptr<Connection>> all;
    return all;
}

// "host:port" split at its first colon; a port that is no number becomes 0, which the socket
// refuses as an address.
std::pair<std::string, int> splitServer(const std::string& server) {
    // "host:81" gives host and 81; "host:81x" gives port 0, because parsing stops at the x before
    // the end of the text.
    const std::size_t colon = server.find(':');
    if (colon == std::string::npos) {
        return {server, 0};
    }
    const std::string portText = server.substr(colon + 1);
    int port = 0;
    const auto [end, error] =
        std::from_chars(portText.data(), portText.data() + portText.size(), port);
    if (error != std::errc() || end != portText.data() + portText.size()) {
        port = 0;
    }
    return {server.substr(0, colon), port};
}

// An absent type and "*" both accept every message; other types must be equal to the message's.
bool handlerMatches(const std::optional<std::string>& handlerType, const std::string& type) {
    return !handlerType || *handlerType == "*" || *handlerType == type;
}

}  // namespace

// The socket of the latest attempt, connected or not, is closed when the loop ends, which lets
// its handlers, and with them this connection, go.
struct Connection::Sockets {
    // Set before connecting, so that a loop shutdown can also close a socket that is still trying.
    std::shared_ptr<TcpSocket> attempt;
    // Filled once an attempt connects; sending and connected() go by this one.
    std::shared_ptr<TcpSocket> open;
};

// The state that the handlers of one socket share. Once disposed is set, its later events are
// ignored; hadConnected stops an error from moving on to the next endpoint.
struct Connection::Attempt {
    ServerEndpoint endpoint;
    std::shared_ptr<TcpSocket> socket;
    bool hadConnected = false;
    bool disposed = false;
};

std::shared_ptr<Connection> Connection::create(Options options) {
    if (!options.loop) {
        throw std::invalid_argument("a room connection needs an event loop");
    }
    // The object must be held by a shared_ptr before start runs, since start and startAttempt take
    // weak and shared pointers to it. For the same reason start is not called from the
    // constructor.
    std::shared_ptr<Connection> connection(new Connection(std::move(options)));
    auto& all = registry();
    std::erase_if(all, [](const std::weak_ptr<Connection>& held) { return held.expired(); });
    all.push_back(connection);
    connection->start();
    return connection;
}

Connection::Connection(Options options)
    : loop_(std::move(options.loop)),
      client_(std::move(options.client)),
      roomId_(std::move(options.roomId)),
      joinKey_(std::move(options.joinKey)),
      endpoints_(std::move(options.endpoints)),
      joinData_(std::move(options.joinData)),
      joinCallback_(std::move(options.joinCallback)),
      errorHandler_(std::move(options.errorHandler)),
      developmentServer_(std::move(options.developmentServer)),
      limits_(options.limits),
      sockets_(std::make_unique<Sockets>()) {
    decoder_.setLimits(
        {.maxValueBytes = limits_.maxValueBytes, .maxMessageBytes = limits_.maxMessageBytes});
}

// After the loop has ended, neither it nor the sockets may be touched, so the flag is tested
// before anything else.
Connection::~Connection() {
    if (loopEnded_) {
        return;
    }
    stopWaitingForJoinResult();
    loop_->loop().removeShutdownHandler(loopShutdownHandler_);
    // A link that is closing after its last writes finishes them on its own.
    if (sockets_->open && !sockets_->open->closing()) {
        sockets_->open->close();
    }
}

// The result holds strong references, so the connections in it stay alive as long as the caller
// keeps the list.
std::vector<std::shared_ptr<Connection>> Connection::connections() {
    std::vector<std::shared_ptr<Connection>> alive;
    for (const auto& held : registry()) {
        if (auto connection = held.lock()) {
            alive.push_back(std::move(connection));
        }
    }
    return alive;
}

void Connection::start() {
    // The link ends with the loop it runs on: nothing of it may outlive the loop.
    loopShutdownHandler_ = loop_->loop().addShutdownHandler([weak = weak_from_this()] {
        // The loop holds the connection weakly; a strong capture would keep it alive until the
        // loop ended.
        if (const auto self = weak.lock()) {
            self->stopWaitingForJoinResult();
            // The braced list copies the shared pointers, so each socket outlives its own close
            // call even if that drops other references.
            for (const auto& socket : {self->sockets_->open, self->sockets_->attempt}) {
                if (socket) {
                    socket->close();
                }
            }
            // A connection that its holder keeps past the loop (a program's runtime ended
            // first) touches neither the loop nor its sockets again: they go now, with it.
            self->sockets_->open.reset();
            self->sockets_->attempt.reset();
            self->loopEnded_ = true;
        }
    });
    // A plain this is enough because the decoder is a member; a shared pointer here would make the
    // connection own itself.
    decoder_.setMessageListener(
        [this](const MessageEvent& event) { handleMessage(event.message); });
    // A server on port 80 is the fallback of one that listens elsewhere too.
    if (endpoints_.size() > 1 && endpoints_.front().port == 80) {
        std::rotate(endpoints_.begin(), endpoints_.begin() + 1, endpoints_.end());
    }
    // With a development server the list may be empty, as startAttempt takes the address from
    // there.
    if (endpoints_.empty() && !hasDevelopmentServer()) {
        fail(
            "Unable to connect to velloro multiplayer server due to IO Error [no server "
            "endpoints were given]",
            errors::kGeneralError);
        return;
    }
    startAttempt();
}

// Each call removes the endpoint it uses, so repeated calls after failures work through the list
// and come to an end.
void Connection::startAttempt() {
    auto attempt = std::make_shared<Attempt>();
    if (!endpoints_.empty()) {
        attempt->endpoint = endpoints_.front();
        endpoints_.erase(endpoints_.begin());
    }
    std::string host = attempt->endpoint.address;
    int port = attempt->endpoint.port;
    // The development server replaces the endpoint's address, though the endpoint has still been
    // taken off the list.
    if (hasDevelopmentServer()) {
        std::tie(host, port) = splitServer(*developmentServer_);
    }
    Log::debug(logLine("Connection - connect(", host, ":", port, ")"));
    attempt->socket = TcpSocket::create(loop_->loop());
    sockets_->attempt = attempt->socket;
    attempt->socket->setConnectTimeoutMs(limits_.connectMs);
    // The handlers hold the connection and the attempt strongly, so both live while the socket
    // keeps its handlers. They are set before connect so that no event can come before them.
    auto self = shared_from_this();
    attempt->socket->setHandlers({
        .onConnected = [self, attempt] { self->onConnected(attempt); },
        .onData = [self, attempt] { self->onData(attempt); },
        .onClosed = [self, attempt] { self->onClosed(attempt); },
        .onIoError = [self, attempt](const std::string& text) { self->onIoError(attempt, text); },
        .onSecurityError =
            [self, attempt](const std::string& text) { self->onSecurityError(attempt, text); },
    });
    attempt->socket->connect(host, port);
}

void Connection::onConnected(const std::shared_ptr<Attempt>& attempt) {
    if (attempt->disposed) {
        attempt->socket->close();
        return;
    }
    // This must come before sendMessage, which refuses to send while no open socket is set.
    sockets_->open = attempt->socket;
    attempt->hadConnected = true;
    // The policy byte is written raw, ahead of the first serialized message. The join message then
    // carries the join key, followed by each join data entry as its key and the text form of its
    // value.
    sockets_->open->write(std::span(&protocol::kPolicyByte, 1));
    Message join(std::string(protocol::kJoin), joinKey_);
    if (joinData_) {
        for (const auto& [key, value] : *joinData_) {
            join.add(key, Converter::textForm(value));
        }
    }
    sendMessage(join);
    awaitJoinResult(attempt);
}

void Connection::awaitJoinResult(const std::shared_ptr<Attempt>& attempt) {
    // A limit of zero or less means waiting without a time limit.
    if (limits_.joinResultMs <= 0) {
        return;
    }
    const std::weak_ptr<Connection> weak = weak_from_this();
    const std::weak_ptr<Attempt> weakAttempt = attempt;
    const double ms = limits_.joinResultMs;
    // The timer holds weak pointers, so a pending wait does not keep the connection or the attempt
    // alive.
    joinTimer_ = loop_->loop().setTimeout(ms, [weak, weakAttempt, ms] {
        const auto self = weak.lock();
        const auto held = weakAttempt.lock();
        if (!self || !held || held->disposed) {
            return;
        }
        // The timer has fired, so its id is forgotten and nothing clears it later. The attempt is
        // disposed before fail, which may throw or run application code.
        self->joinTimer_.reset();
        self->dispose(*held);
        self->fail(
            "Unable to connect to velloro multiplayer server due to IO Error [no join "
            "result within " +
                std::to_string(static_cast<long long>(ms)) + " ms]",
            errors::kGeneralError);
    });
}

// Can be called at any time and repeatedly, since the id is dropped once the timer is cleared.
void Connection::stopWaitingForJoinResult() {
    if (joinTimer_) {
        loop_->loop().clearTimer(*joinTimer_);
        joinTimer_.reset();
    }
}

void Connection::onData(const std::shared_ptr<Attempt>& attempt) {
    if (attempt->disposed) {
        attempt->socket->close();
        return;
    }
    // What a raising handler left unread of an earlier read comes first, then this read, all
    // fed at once; the decoder reads the messages that lie whole in it in one go.
    std::vector<std::uint8_t> bytes = std::move(unread_);
    // A moved-from vector has no guaranteed content, so it is emptied explicitly.
    unread_.clear();
    std::vector<std::uint8_t> arrived =
        attempt->socket->readBytes(attempt->socket->bytesAvailable());
    if (bytes.empty()) {
        bytes = std::move(arrived);
    } else {
        bytes.insert(bytes.end(), arrived.begin(), arrived.end());
    }
    // Declared outside the try block because the handlers below need the count the decoder reached
    // before it threw.
    std::size_t fed = 0;
    try {
        decoder_.AddBytes(bytes, fed);
        record({bytes.data(), fed});
    } catch (const BinarySerializer::TooLarge& error) {
        // The server streams more than any message may hold: the link ends here.
        dispose(*attempt);
        stopWaitingForJoinResult();
        fail(std::string("Unable to connect to velloro multiplayer server due to IO Error [") +
                 error.what() + "]",
             errors::kGeneralError);
    } catch (const std::exception& error) {
        // The bytes up to the one that completed the failing message were received; the rest
        // waits for the next data notice, as unread bytes of the socket would.
        record({bytes.data(), fed});
        // If 10 bytes were fed and the message ending at byte 6 raised, 6 are recorded and 4 wait
        // in unread_.
        unread_.assign(bytes.begin() + static_cast<std::ptrdiff_t>(fed), bytes.end());
        // The report carries all bytes received so far, so it is sent only while the record is
        // complete. Exceptions from application handlers arrive here too, after guardCallback has
        // reported them.
        if (reporting_ && client_) {
            ValueMap extra;
            extra.set("binary", Value(encode(received_)));
            client_->handleSystemError("Unable to deserialize multiplayer message", error, extra);
        }
        throw;
    }
}

void Connection::record(std::span<const std::uint8_t> bytes) {
    // The record never grows past the limit, so this subtraction cannot wrap. With room for 10
    // bytes and 25 arriving, 10 are kept and reporting stops; a record filled exactly still allows
    // reports.
    const std::size_t room = RECEIVED_RECORD_LIMIT - received_.size();
    const std::size_t kept = std::min(room, bytes.size());
    received_.insert(received_.end(), bytes.begin(),
                     bytes.begin() + static_cast<std::ptrdiff_t>(kept));
    if (kept < bytes.size()) {
        reporting_ = false;  // the record is full: later failures go unreported
    }
}

void Connection::onClosed(const std::shared_ptr<Attempt>& attempt) {
    // A disposed attempt was ended from this side, so its close is no disconnect to announce.
    if (attempt->disposed) {
        return;
    }
    Log::debug(logLine("Connection - closed by the server(", roomId_, ")"));
    // Bytes still waiting in unread_ count as an unfinished message, as does a message the decoder
    // has only partly read.
    endedMidMessage_ = decoder_.midMessage() || !unread_.empty();
    stopWaitingForJoinResult();
    // A copy: a handler may add or remove handlers.
    const std::vector<DisconnectHandlerRef> handlers = disconnectHandlers_;
    // An exception from a handler passes through guarded and ends the loop, so the handlers after
    // it are not called.
    for (const DisconnectHandlerRef& handler : handlers) {
        guarded("Connection.addDisconnectHandler", [&] { (*handler)(); });
    }
}

// With endpoints A and B, a failure to reach A leads to B, but an error after A had connected is
// final even though B is left. A development server gets no second try. Disposing first keeps a
// following close event from reaching the disconnect handlers.
void Connection::onIoError(const std::shared_ptr<Attempt>& attempt, const std::string& text) {
    dispose(*attempt);
    stopWaitingForJoinResult();
    if (hasDevelopmentServer()) {
        fail("Unable to connect to development server on " + *developmentServer_ +
                 ". Is the development server running?",
             errors::kGeneralError);
    } else if (!endpoints_.empty() && !attempt->hadConnected) {
        startAttempt();
    } else {
        fail("Unable to connect to velloro multiplayer server due to IO Error [" + text + "]",
             errors::kGeneralError);
    }
}

void Connection::onSecurityError(const std::shared_ptr<Attempt>& attempt, const std::string& text) {
    dispose(*attempt);
    // A security error after connecting ends the link without calling the error handler.
    if (attempt->hadConnected) {
        return;
    }
    if (!endpoints_.empty()) {
        startAttempt();
    } else {
        fail("Unable to connect to velloro multiplayer server due to Security Error [" + text + "]",
             errors::kGeneralError);
    }
}

void Connection::dispose(Attempt& attempt) {
    // The flag is set before closing, so a handler that runs during close already sees it.
    attempt.disposed = true;
    attempt.socket->close();
}

void Connection::handleMessage(const Message& message) {
    // A handler that closed the link ends the read: the messages after it are not heard, as
    // the socket drops what it has not handed over yet.
    if (!connected()) {
        return;
    }
    // Join results are handled here and do not reach the application's message handlers, not even
    // those for "*".
    if (message.type() == protocol::kJoinResult) {
        handleJoinResult(message);
        return;
    }
    // Handlers may change the list while it is walked: one removed meanwhile still gets this
    // message, and one added waits for the next.
    const std::vector<Registration> handlers = messageHandlers_;
    for (const Registration& entry : handlers) {
        if (handlerMatches(entry.type, message.type())) {
            guarded("Connection.addMessageHandler(\"" + entry.type.value_or("") + "\")",
                    [&] { (*entry.handler)(message); });
        }
    }
}

void Connection::handleJoinResult(const Message& result) {
    // The answer has come, so the timer must not later report a missing one.
    stopWaitingForJoinResult();
    if (result.getBoolean(0)) {
        Log::debug(logLine("Connection - joined(", roomId_, ")"));
        if (joinCallback_) {
            // The callback gets shared ownership, so the application can keep the connection by
            // storing it.
            auto self = shared_from_this();
            guarded("Connection.connect", [&] { joinCallback_(self); });
        }
        return;
    }
    // A refusal without its text still reaches the error handler as a refusal.
    const std::string text = result.length() > 2 ? result.getString(2) : std::string();
    // In a refusal, value 1 is the error code and value 2 the text; value 0 is the success flag
    // tested above.
    const VelloroError error(text, result.getInt(1));
    Log::debug(logLine("Connection - join refused(", roomId_, ", ", error.code(), ")"));
    if (errorHandler_) {
        errorHandler_(error);
        return;
    }
    // This is thrown inside the decoder's run, so onData catches it, keeps the unread bytes and
    // throws it on.
    throw error;
}

// Nothing is queued: a message sent before the link is up or after it has ended goes to fail,
// which throws if there is no error handler.
void Connection::sendMessage(const Message& message) {
    if (!connected()) {
        fail("Unable to send data to server when disconnected from server", errors::kInternalError);
        return;
    }
    const MessageBytes bytes = BinarySerializer::SerializeMessage(message);
    sockets_->open->write(bytes);
}

void Connection::disconnect() {
    if (connected()) {
        Log::debug(logLine("Connection - disconnect(", roomId_, ")"));
        stopWaitingForJoinResult();
        // What was sent just before leaving (a last game message) still reaches the room.
        sockets_->open->closeAfterWrites();
    }
}

bool Connection::connected() const {
    // The open socket stays set after the link breaks, so its own state has to be asked as well.
    return sockets_->open && sockets_->open->connected();
}

// Returns normally when an error handler is set and throws otherwise, so callers must finish their
// own cleanup before the call and do nothing that relies on success after it.
void Connection::fail(const std::string& text, int code) {
    const VelloroError error(text, code);
    Log::debug(logLine("Connection - failure(", code, ", ", text, ")"));
    if (errorHandler_) {
        errorHandler_(error);
        return;
    }
    if (client_) {
        client_->handleCallbackErrorVerbose(
            "Error occurred while talking to velloro multiplayer servers.", error);
    }
    throw error;
}

// An exception leaves this call either way; the client only adds the report.
void Connection::guarded(std::string_view label, const std::function<void()>& call) {
    if (client_) {
        client_->guardCallback(label, call);
    } else {
        call();
    }
}

bool Connection::hasDevelopmentServer() const {
    // An empty address counts as no development server.
    return developmentServer_ && !developmentServer_->empty();
}

// Standard Base64 with padding. Each started group of 3 bytes takes 4 characters, so 4 bytes
// reserve (4 + 2) / 3 * 4 = 8.
std::string Connection::encode(std::span<const std::uint8_t> bytes) {
    static constexpr char ALPHABET[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // Adding to i instead of subtracting from the size keeps the test right for empty input, where
    // an unsigned subtraction would wrap. The bytes of "Man" form 0x4D616E, whose 6-bit parts 19,
    // 22, 5 and 46 give "TWFu".
    for (; i + 2 < bytes.size(); i += 3) {
        const std::uint32_t group = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        text += ALPHABET[(group >> 18) & 63];
        text += ALPHABET[(group >> 12) & 63];
        text += ALPHABET[(group >> 6) & 63];
        text += ALPHABET[group & 63];
    }
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        // Missing bytes count as zero and are marked with "=": "Ma" gives "TWE=" and "M" gives
        // "TQ==".
        const std::uint32_t group = (bytes[i] << 16) | (rest == 2 ? bytes[i + 1] << 8 : 0);
        text += ALPHABET[(group >> 18) & 63];
        text += ALPHABET[(group >> 12) & 63];
        text += rest == 2 ? ALPHABET[(group >> 6) & 63] : '=';
        text += '=';
    }
    return text;
}

Connection::MessageHandlerRef Connection::addMessageHandler(std::optional<std::string> type,
                                                            MessageHandler handler) {
    // A std::function cannot be compared with another, so the shared pointer serves as the
    // handler's identity; the caller needs it to remove the handler.
    auto ref = std::make_shared<const MessageHandler>(std::move(handler));
    addMessageHandler(std::move(type), ref);
    return ref;
}

void Connection::addMessageHandler(std::optional<std::string> type, MessageHandlerRef handler) {
    // Duplicates are not checked for: a handler added twice is called twice for each matching
    // message.
    messageHandlers_.push_back({std::move(type), std::move(handler)});
}

void Connection::removeMessageHandler(std::optional<std::string> type,
                                      const MessageHandlerRef& handler) {
    // Both type and pointer must match, and one call removes one registration. A handler added
    // without a type is not found under "*", though both receive the same messages.
    const auto found = std::find_if(
        messageHandlers_.begin(), messageHandlers_.end(),
        [&](const Registration& entry) { return entry.type == type && entry.handler == handler; });
    if (found != messageHandlers_.end()) {
        messageHandlers_.erase(found);
    }
}

Connection::DisconnectHandlerRef Connection::addDisconnectHandler(DisconnectHandler handler) {
    auto ref = std::make_shared<const DisconnectHandler>(std::move(handler));
    addDisconnectHandler(ref);
    return ref;
}

void Connection::addDisconnectHandler(DisconnectHandlerRef handler) {
    disconnectHandlers_.push_back(std::move(handler));
}

void Connection::removeDisconnectHandler(const DisconnectHandlerRef& handler) {
    // The search compares pointers, so an equal function in another reference is not found. An
    // unknown reference changes nothing, and a handler added twice needs two removals.
    const auto found = std::find(disconnectHandlers_.begin(), disconnectHandlers_.end(), handler);
    if (found != disconnectHandlers_.end()) {
        disconnectHandlers_.erase(found);
    }
}

}  // namespace velloro
