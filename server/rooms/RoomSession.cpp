/*
 * Runs one client connection: bytes from the socket become messages, the first must be a join
 * carrying a key, and the ones after it go to the room through the registry. Input passes from the
 * socket wait through the decoder to the message checks within a single call, and answers gather
 * in one buffer while another is being written. The flags for joined, closing and closed decide at
 * each step whether input still counts. A session must be owned by a shared pointer before it is
 * started, because its pending handlers keep it alive.
 */
#include "server/rooms/RoomSession.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <utility>

#include <boost/asio/buffer.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>

#include "bridge/utils/RoomProtocol.h"
#include "platform/runtime/Log.h"

namespace devserver {

using boost::asio::ip::tcp;
using platform::runtime::Log;
using platform::runtime::logLine;

// The bucket starts full, and it reads the member limits_ because the parameter has already been
// moved from.
RoomSession::RoomSession(tcp::socket socket, RoomRegistry& registry,
                         const platform::runtime::Clock& clock, RoomSessionLimits limits,
                         std::uint64_t connectionId, OnEnd onEnd)
    : socket_(std::move(socket)),
      joinTimer_(socket_.get_executor()),
      registry_(registry),
      clock_(clock),
      limits_(std::move(limits)),
      connectionId_(connectionId),
      onEnd_(std::move(onEnd)),
      tokens_(limits_.maxBurst),
      lastRefillMs_(clock.nowMs()) {}

void RoomSession::start() {
    // Captures a plain this: the decoder belongs to the session, so a shared pointer here would
    // form a cycle and the session would never be freed.
    decoder_.setMessageListener(
        [this](const velloro::MessageEvent& event) { onMessage(event.message); });
    boost::system::error_code ignored;
    socket_.set_option(tcp::no_delay(true), ignored);
    // Lets a read with nothing to take return at once instead of blocking the thread and the other
    // work on it.
    socket_.non_blocking(true, ignored);
    joinTimer_.expires_after(
        std::chrono::milliseconds(static_cast<std::int64_t>(limits_.joinTimeoutMs)));
    // The flags are checked as well as the error, since a timer that has already expired can still
    // report success after cancel().
    joinTimer_.async_wait([self = shared_from_this()](const boost::system::error_code& error) {
        if (!error && !self->inRoom_ && !self->closeWhenSent_) {
            self->close("no join in time");
        }
    });
    read();
}

void RoomSession::read() {
    // The session holds no read buffer of its own: it waits until bytes are there and takes them
    // into the thread's buffer, so an idle connection costs only its socket and its state.
    socket_.async_wait(tcp::socket::wait_read,
                       [self = shared_from_this()](const boost::system::error_code& error) {
                           if (self->closed_) {
                               return;
                           }
                           if (error) {
                               self->close(error.message());
                               return;
                           }
                           self->readAvailable();
                           if (!self->closed_) {
                               self->read();
                           }
                       });
}

void RoomSession::readAvailable() {
    // Shared by the sessions of this thread, so the bytes must be used up before this method
    // returns; the next read overwrites them.
    thread_local std::array<std::uint8_t, 64 * 1024> received;
    boost::system::error_code error;
    const std::size_t count = socket_.read_some(boost::asio::buffer(received), error);
    // A wait can end with nothing to read; the caller then simply waits again.
    if (error == boost::asio::error::would_block || error == boost::asio::error::try_again) {
        return;
    }
    if (error) {
        close(error == boost::asio::error::eof ? "closed by the client" : error.message());
        return;
    }
    consume({received.data(), count});
}

void RoomSession::consume(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) {
        return;
    }
    // The policy byte comes once per connection and is no part of any message. If a read brings 00
    // and five more bytes, the decoder gets the five.
    if (!sawFirstByte_) {
        sawFirstByte_ = true;
        if (bytes.front() != velloro::protocol::kPolicyByte) {
            close("the first byte is not 0x00");
            return;
        }
        bytes = bytes.subspan(1);
    }
    if (closeWhenSent_) {
        // A refused or paired client has nothing more to say here.
        return;
    }
    // Decoding calls onMessage, and through it the registry, so an exception from a room's logic
    // surfaces here and ends this connection instead of leaving the socket handler.
    try {
        // Whole messages are decoded in one go; onMessage refuses what breaks the limits, and
        // what is still pending at the end of the read is checked here.
        decoder_.AddBytes(bytes);
        if (closed_ || closeWhenSent_) {
            return;
        }
        if (!decoder_.lastProblem().empty()) {
            // An unfinished message never reaches onMessage, so without the pending checks a
            // client could make it grow without bound.
            close("bytes that do not decode (" + decoder_.lastProblem() + ")");
        } else if (decoder_.pendingValueBytes() > limits_.maxValueBytes ||
                   decoder_.pendingValues() > limits_.maxValuesPerMessage) {
            close("a message beyond the size limits");
        }
    } catch (const std::exception& failure) {
        Log::error(
            logLine("RoomSession - room logic failed(", connectionId_, ", ", failure.what(), ")"));
        close("the room logic failed");
    }
}

// Sizes equal to a limit pass. The byte limit holds for each value and for the type, not for their
// sum, and a value that is neither text nor bytes counts as 0.
bool RoomSession::withinSizeLimits(const velloro::Message& message) const {
    if (message.length() > limits_.maxValuesPerMessage ||
        message.type().size() > limits_.maxValueBytes) {
        return false;
    }
    return std::all_of(message.values().begin(), message.values().end(),
                       [this](const velloro::MessageValue& value) {
                           const std::string* text = value.text();
                           const velloro::MessageBytes* bytes = value.bytes();
                           const std::size_t size =
                               text ? text->size() : (bytes ? bytes->size() : 0);
                           return size <= limits_.maxValueBytes;
                       });
}

void RoomSession::onMessage(const velloro::Message& message) {
    // Messages after the one that ended this connection, or after one it answered for good,
    // in the same read are not heard.
    if (closed_ || closeWhenSent_) {
        return;
    }
    if (!decoder_.lastProblem().empty()) {
        close("bytes that do not decode (" + decoder_.lastProblem() + ")");
        return;
    }
    if (!withinSizeLimits(message)) {
        close("a message beyond the size limits");
        return;
    }
    // Comes after the size check and before the join, so the join costs a token too.
    if (!withinRate()) {
        close("flooding");
        return;
    }
    if (!joinSeen_) {
        joinSeen_ = true;
        join(message);
        return;
    }
    if (inRoom_) {
        registry_.deliver(roomId_, *this, message);
    }
}

void RoomSession::join(const velloro::Message& message) {
    if (message.type() != velloro::protocol::kJoin || message.length() < 1 ||
        message.values()[0].text() == nullptr) {
        close("the first message is not a join");
        return;
    }
    // Redeeming uses up the key, so a client refused by enter() below needs a new one.
    const auto ticket = registry_.redeemJoinKey(*message.values()[0].text());
    if (!ticket) {
        refuse(static_cast<int>(ErrorCode::InvalidAuth), "Invalid or expired join key");
        return;
    }
    userId_ = ticket->userId;
    // The callback sets inRoom_ before the room's logic hears of the player: the join result is
    // queued ahead of anything the logic sends, and if the logic throws, close() still takes the
    // player out.
    const auto refused = registry_.enter(*ticket, *this, [&] {
        inRoom_ = true;
        roomId_ = ticket->roomId;
        joinTimer_.cancel();
        send(velloro::Message(std::string(velloro::protocol::kJoinResult), true));
    });
    if (refused) {
        refuse(static_cast<int>(refused->code), refused->message);
        return;
    }
    Log::info(logLine("RoomSession - joined(", connectionId_, ", ", roomId_, ")"));
}

void RoomSession::refuse(int code, const std::string& text) {
    Log::info(logLine("RoomSession - join refused(", connectionId_, ", ", code, ", ", text, ")"));
    send(velloro::Message(std::string(velloro::protocol::kJoinResult), false, code, text));
    closeAfterSending();
}

// A token bucket: time adds tokens up to maxBurst and each message takes one. At 10 messages a
// second, 250 ms add 2.5 tokens; fractions are kept. A clock that steps back adds nothing.
bool RoomSession::withinRate() {
    const double now = clock_.nowMs();
    tokens_ = std::min(limits_.maxBurst, tokens_ + std::max(0.0, now - lastRefillMs_) *
                                                       limits_.messagesPerSecond / 1000);
    lastRefillMs_ = now;
    if (tokens_ < 1) {
        return false;
    }
    tokens_ -= 1;
    return true;
}

void RoomSession::send(const velloro::Message& message) {
    if (closed_) {
        return;
    }
    const std::size_t before = pending_.size();
    velloro::BinarySerializer::appendMessage(pending_, message);
    // Both buffers count, as the one being written still holds its memory. With a limit of 1000,
    // 700 being written and 200 waiting, a message of 150 makes 1050 and is cut off again, leaving
    // only whole messages queued.
    if (pending_.size() + writingNow_.size() > limits_.maxQueuedBytes) {
        pending_.resize(before);
        // Closing here could pull the player out of a room whose logic is iterating over it.
        closeLater("the client does not read what it is sent");
        return;
    }
    if (!writing_) {
        write();
    }
}

// While a write is under way its handler does the closing, after whatever is still pending has
// gone out.
void RoomSession::closeAfterSending() {
    closeWhenSent_ = true;
    if (!writing_ && pending_.empty()) {
        closeLater("done");
    }
}

// Must not run while a write is under way: the buffer handed to async_write has to stay untouched
// until its handler runs.
void RoomSession::write() {
    writing_ = true;
    // What gathered so far goes out in one write; later messages gather for the next.
    std::swap(writingNow_, pending_);
    boost::asio::async_write(
        socket_, boost::asio::buffer(writingNow_),
        [self = shared_from_this()](const boost::system::error_code& error, std::size_t) {
            self->writing_ = false;
            if (self->closed_) {
                return;
            }
            if (error) {
                self->close(error.message());
                return;
            }
            self->writingNow_.clear();
            // A burst may have grown the buffer; an idle connection keeps little.
            constexpr std::size_t keptCapacity = 4096;
            if (self->writingNow_.capacity() > keptCapacity) {
                // clear() keeps the capacity; swapping with an empty temporary gives the memory
                // back.
                velloro::MessageBytes().swap(self->writingNow_);
            }
            if (!self->pending_.empty()) {
                self->write();
            } else if (self->closeWhenSent_) {
                self->close("done");
            }
        });
}

void RoomSession::closeLater(const std::string& why) {
    boost::asio::post(socket_.get_executor(),
                      [self = shared_from_this(), why] { self->close(why); });
}

// Later calls do nothing, so several causes may close the same session. closed_ is set first, so a
// send or close that comes back from leave() returns at once, and self keeps the session alive
// until onEnd has returned.
void RoomSession::close(const std::string& why) {
    if (closed_) {
        return;
    }
    closed_ = true;
    auto self = shared_from_this();
    Log::info(logLine("RoomSession - close(", connectionId_, ", ", why, ")"));
    joinTimer_.cancel();
    if (inRoom_) {
        inRoom_ = false;
        registry_.leave(roomId_, *this);
    }
    // writingNow_ is left alone, because an unfinished write may still refer to it.
    pending_.clear();
    boost::system::error_code ignored;
    socket_.shutdown(tcp::socket::shutdown_both, ignored);
    socket_.close(ignored);
    if (onEnd_) {
        // Moved out before the call, so it runs once and what it captured is released afterwards.
        const OnEnd onEnd = std::move(onEnd_);
        onEnd_ = nullptr;
        onEnd(*this);
    }
}

}  // namespace devserver
