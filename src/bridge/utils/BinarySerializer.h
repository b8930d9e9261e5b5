#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "bridge/Export.h"
#include "bridge/Message.h"
#include "bridge/MessageEvent.h"

namespace velloro {

// The compact tagged binary form of realtime messages: the encoder, and an incremental decoder
// that turns a byte stream into messages whatever the read boundaries are. Each connection owns
// one; a decoder never resynchronises, it reads every byte as the next expected item.
class VELLORO_API BinarySerializer {
  public:
    // What one received value and one received message may hold; past either the decoder
    // raises TooLarge. Unlimited unless set.
    struct Limits {
        std::uint64_t maxValueBytes = UINT64_MAX;  // the body of one text or byte array
        // What one message takes: its encoded bytes and the slot each of its values takes in
        // memory, so that many one-byte values cannot make a message many times its size.
        std::uint64_t maxMessageBytes = UINT64_MAX;
    };
    // The memory a decoded value takes beside the bytes of its body.
    static constexpr std::uint64_t kValueSlotBytes = sizeof(MessageValue);
    // Raised by AddByte and AddBytes when the stream passes a limit; the decoder is clean again.
    class TooLarge : public std::length_error {
      public:
        using std::length_error::length_error;
    };

    // Receives each completed message, inside the AddByte call that completed it.
    using MessageListener = std::function<void(const MessageEvent&)>;

    // Encodes one value.
    static MessageBytes Serialize(const MessageValue& value);
    // Encodes one value of a caller's type; a kind a message cannot carry fails.
    template <typename Value>
    requires(!std::same_as<std::remove_cvref_t<Value>, MessageValue>) static MessageBytes
        Serialize(Value&& value) {
        return Serialize(toMessageValue(std::forward<Value>(value)));
    }
    // Encodes a whole message: the value count, the type, then every value.
    static MessageBytes SerializeMessage(const Message& message);
    // Appends the encoding of one value to out.
    static void appendValue(MessageBytes& out, const MessageValue& value);
    // Appends the encoding of a whole message to out.
    static void appendMessage(MessageBytes& out, const Message& message);

    // Feeds one received byte; the listener runs here when the byte completes a message, and
    // whatever it raises leaves this call with the decoder already clean for the next message.
    void AddByte(std::uint8_t byte);
    // Feeds every byte in order, as AddByte does. When the listener raises, the bytes after
    // the completed message are not fed.
    void AddBytes(std::span<const std::uint8_t> bytes);
    // The same; `fed` tells how many of the bytes were fed, also when this raises (the byte
    // that completed the message whose listener raised, or that passed a limit, counts).
    void AddBytes(std::span<const std::uint8_t> bytes, std::size_t& fed);

    // Bounds what the stream may make the decoder hold.
    void setLimits(const Limits& limits) { limits_ = limits; }

    // Sets the receiver of completed messages ("onMessage"); an empty one drops them.
    void setMessageListener(MessageListener listener);

    // Whether a message has begun and not yet completed.
    bool midMessage() const { return message_.has_value() || token_.has_value(); }
    // Values collected so far for the message under construction (the type not counted).
    std::size_t pendingValues() const { return message_ ? message_->message.length() : 0; }
    // Bytes collected so far for the text or byte array under construction.
    std::size_t pendingValueBytes() const { return token_ ? token_->body.size() : 0; }
    // What was wrong with the latest malformed item of the stream (an unwritten tag, a long
    // value, text that is no UTF-8, a count that is no whole number); empty while none was.
    const std::string& lastProblem() const { return lastProblem_; }

  private:
    // The tag patterns, in the order in which a tag byte is tested against them.
    enum class Pattern {
        ShortString,
        ShortUnsignedInt,
        ShortByteArray,
        UnsignedLong,
        Long,
        ByteArray,
        String,
        UnsignedInt,
        Int,
        Double,
        Float,
        BooleanTrue,
        BooleanFalse,
    };

    // The value under construction: its pattern, the fixed-size part still awaited (length,
    // integer or real bytes, accumulated big-endian) and then the body of a text or byte array.
    struct TokenBuilder {
        Pattern pattern = Pattern::BooleanFalse;
        std::uint32_t headBytesLeft = 0;
        std::uint64_t head = 0;
        std::uint64_t bodyBytesLeft = 0;
        std::string body;
    };

    // The message under construction: its count once the first value arrived, then its type.
    struct MessageBuilder {
        std::optional<std::int64_t> count;
        bool typeSet = false;
        Message message;
    };

    static constexpr Pattern classify(std::uint8_t tag, std::uint8_t& lowBits);
    // A value that lies whole in the bytes at hand; a text or byte array points into them.
    struct WholeValue {
        enum class Kind { Number, Boolean, Text, Bytes };
        Kind kind = Kind::Number;
        double number = 0;
        bool flag = false;
        const std::uint8_t* data = nullptr;
        std::size_t size = 0;
    };

    static bool readWholeValue(const std::uint8_t*& at, const std::uint8_t* end, WholeValue& value);
    bool readWholeMessage(const std::uint8_t*& at, const std::uint8_t* end);
    void emit(const MessageEvent& event);
    std::optional<MessageValue> startToken(std::uint8_t tag);
    std::optional<MessageValue> feedToken(std::uint8_t byte);
    std::optional<MessageValue> finishHead(TokenBuilder& token);
    MessageValue finishBody(TokenBuilder& token);
    void deliverValue(MessageValue value);
    std::int64_t countFrom(const MessageValue& value);
    void note(std::string problem);
    void countMessageBytes(std::uint64_t count);
    [[noreturn]] void refuse(const std::string& what);

    std::optional<TokenBuilder> token_;
    std::optional<MessageBuilder> message_;
    std::unique_ptr<const MessageListener> listener_;
    // Listeners replaced while a message was being emitted, kept so that a listener that
    // replaces itself runs to its end; let go once the emission ends.
    std::vector<std::unique_ptr<const MessageListener>> retired_;
    int emitting_ = 0;
    std::string lastProblem_;
    Limits limits_;
    std::uint64_t messageBytes_ = 0;  // bytes of the message under construction so far
};

}  // namespace velloro
