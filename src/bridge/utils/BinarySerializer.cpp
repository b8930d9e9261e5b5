#include "bridge/utils/BinarySerializer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>

#include "platform/runtime/Log.h"

namespace velloro {

namespace {

using platform::runtime::Log;
using platform::runtime::logLine;

// The three short tags use the top two bits and leave six for a length or number. The tags from
// 0x10 down to 0x04 leave their low two bits for the count of bytes that follow, less one. The
// last four are complete tags.
constexpr std::uint8_t SHORT_STRING_TAG = 0xC0;
constexpr std::uint8_t SHORT_UNSIGNED_INT_TAG = 0x80;
constexpr std::uint8_t SHORT_BYTE_ARRAY_TAG = 0x40;
constexpr std::uint8_t BYTE_ARRAY_TAG = 0x10;
constexpr std::uint8_t STRING_TAG = 0x0C;
constexpr std::uint8_t UNSIGNED_INT_TAG = 0x08;
constexpr std::uint8_t INT_TAG = 0x04;
constexpr std::uint8_t DOUBLE_TAG = 0x03;
constexpr std::uint8_t FLOAT_TAG = 0x02;
constexpr std::uint8_t TRUE_TAG = 0x01;
constexpr std::uint8_t FALSE_TAG = 0x00;
// Lengths below this fit in the low bits of a short tag.
constexpr std::size_t SHORT_LIMIT = 64;

// Bytes that an unsigned number needs once its leading zero bytes are dropped (at least one).
std::size_t significantBytes(std::uint32_t number) {
    // 0 and 255 need one byte, 256 needs two. The test of count comes first, because shifting a
    // 32-bit number by 32 is undefined.
    std::size_t count = 1;
    while (count < 4 && (number >> (8 * count)) != 0) {
        ++count;
    }
    return count;
}

// Writes the lowest `count` bytes, highest first: 300 in two bytes is 01 2C.
void appendBigEndian(MessageBytes& out, std::uint64_t number, std::size_t count) {
    for (std::size_t i = count; i-- > 0;) {
        out.push_back(static_cast<std::uint8_t>(number >> (8 * i)));
    }
}

// A text or byte array: a short tag holding the length, or a long tag and the length bytes.
void appendSized(MessageBytes& out, std::uint8_t shortTag, std::uint8_t longTag,
                 const std::uint8_t* data, std::size_t size) {
    // A text of 63 bytes gets the single tag 0xFF. One of 300 bytes gets 0x0D 01 2C, where the low
    // bit of 0x0D says that two length bytes follow.
    if (size < SHORT_LIMIT) {
        out.push_back(static_cast<std::uint8_t>(shortTag | size));
    } else {
        // Checked before the cast, which would otherwise cut the length down and put the reader
        // out of step. Nothing of this value has been written yet when it throws.
        if (size > std::numeric_limits<std::uint32_t>::max()) {
            throw std::length_error("a message value cannot exceed 4 GiB");
        }
        const auto length = static_cast<std::uint32_t>(size);
        const std::size_t count = significantBytes(length);
        out.push_back(static_cast<std::uint8_t>(longTag | (count - 1)));
        appendBigEndian(out, length, count);
    }
    out.insert(out.end(), data, data + size);
}

void appendNumber(MessageBytes& out, double number) {
    switch (numberClassOf(number)) {
        case NumberClass::Int: {
            const auto whole = static_cast<std::int32_t>(number);
            // 5 becomes the single byte 0x85. Negative numbers must not get here, as their sign
            // bits would overwrite the tag.
            if (whole >= 0 && whole < static_cast<std::int32_t>(SHORT_LIMIT)) {
                out.push_back(static_cast<std::uint8_t>(SHORT_UNSIGNED_INT_TAG | whole));
                return;
            }
            // Only leading zero bytes are dropped, so the reader can fill up with zeros and needs
            // no sign extension: 200 is 04 C8, while -1 keeps all four bytes as 07 FF FF FF FF.
            const auto bits = static_cast<std::uint32_t>(whole);
            const std::size_t count = significantBytes(bits);
            out.push_back(static_cast<std::uint8_t>(INT_TAG | (count - 1)));
            appendBigEndian(out, bits, count);
            return;
        }
        case NumberClass::UInt:
            out.push_back(UNSIGNED_INT_TAG | 0x03);
            appendBigEndian(out, static_cast<std::uint32_t>(number), 4);
            return;
        case NumberClass::Float:
            out.push_back(FLOAT_TAG);
            appendBigEndian(out, std::bit_cast<std::uint32_t>(static_cast<float>(number)), 4);
            return;
        case NumberClass::Double:
            out.push_back(DOUBLE_TAG);
            appendBigEndian(out, std::bit_cast<std::uint64_t>(number), 8);
            return;
    }
}

}  // namespace

// Tries each kind in turn. The last branch dereferences without a check, so it relies on a value
// being a byte array when it is none of the other three.
void BinarySerializer::appendValue(MessageBytes& out, const MessageValue& value) {
    if (const double* number = value.number()) {
        appendNumber(out, *number);
    } else if (const bool* flag = value.boolean()) {
        out.push_back(*flag ? TRUE_TAG : FALSE_TAG);
    } else if (const std::string* text = value.text()) {
        appendSized(out, SHORT_STRING_TAG, STRING_TAG,
                    reinterpret_cast<const std::uint8_t*>(text->data()), text->size());
    } else {
        const MessageBytes& bytes = *value.bytes();
        appendSized(out, SHORT_BYTE_ARRAY_TAG, BYTE_ARRAY_TAG, bytes.data(), bytes.size());
    }
}

// The count covers the values but not the type, which is what deliverValue compares against. A
// message of type "a" holding only true is 81 C1 61 01.
void BinarySerializer::appendMessage(MessageBytes& out, const Message& message) {
    appendNumber(out, static_cast<double>(message.length()));
    appendValue(out, MessageValue(message.type()));
    message.clone([&out](const MessageValue& value) { appendValue(out, value); });
}

MessageBytes BinarySerializer::Serialize(const MessageValue& value) {
    MessageBytes out;
    appendValue(out, value);
    return out;
}

MessageBytes BinarySerializer::SerializeMessage(const Message& message) {
    MessageBytes out;
    appendMessage(out, message);
    return out;
}

// Finds the first pattern whose bits are all set in the tag and hands back the remaining bits. The
// order decides: 0xC0 also contains 0x80 and 0x40, and 0x0C contains 0x08 and 0x04, so wider
// patterns must be tested before those they contain. For example, 0x0D matches String with low
// bits 1.
constexpr BinarySerializer::Pattern BinarySerializer::classify(std::uint8_t tag,
                                                               std::uint8_t& lowBits) {
    struct Entry {
        Pattern pattern;
        std::uint8_t bits;
    };
    constexpr Entry order[] = {
        {Pattern::ShortString, 0xC0},
        {Pattern::ShortUnsignedInt, 0x80},
        {Pattern::ShortByteArray, 0x40},
        {Pattern::UnsignedLong, 0x38},
        {Pattern::Long, 0x30},
        {Pattern::ByteArray, 0x10},
        {Pattern::String, 0x0C},
        {Pattern::UnsignedInt, 0x08},
        {Pattern::Int, 0x04},
        {Pattern::Double, 0x03},
        {Pattern::Float, 0x02},
        {Pattern::BooleanTrue, 0x01},
    };
    for (const Entry& entry : order) {
        if ((tag & entry.bits) == entry.bits) {
            lowBits = static_cast<std::uint8_t>(tag & ~entry.bits);
            return entry.pattern;
        }
    }
    lowBits = tag;
    return Pattern::BooleanFalse;
}

// Begins a value with its tag. A value that the tag completes is returned at once; otherwise the
// builder is stored in token_ for the bytes to come.
std::optional<MessageValue> BinarySerializer::startToken(std::uint8_t tag) {
    // These tags are noted but still decoded by whichever pattern they match, while the quick road
    // turns them away so that the note is made here.
    if (tag >= 0x20 && tag <= 0x2F) {
        note(logLine("tag 0x", std::hex, static_cast<int>(tag), " is never written"));
    }
    std::uint8_t low = 0;
    const Pattern pattern = classify(tag, low);
    TokenBuilder token;
    token.pattern = pattern;
    switch (pattern) {
        case Pattern::ShortUnsignedInt:
            return MessageValue(low);
        case Pattern::BooleanTrue:
            return MessageValue(true);
        case Pattern::BooleanFalse:
            return MessageValue(false);
        case Pattern::ShortString:
        case Pattern::ShortByteArray:
            // An empty body must be finished here, since feedToken runs only when a further byte
            // arrives and would count down from zero.
            if (low == 0) {
                return finishBody(token);
            }
            token.bodyBytesLeft = low;
            break;
        case Pattern::Double:
            token.headBytesLeft = 8;
            break;
        case Pattern::Float:
            token.headBytesLeft = 4;
            break;
        default:
            // Lengths, integers and the long values: n + 1 bytes follow the tag.
            token.headBytesLeft = low + 1u;
            break;
    }
    token_ = std::move(token);
    return std::nullopt;
}

// Takes one byte of a started value: first the head (a length or a number), then the body. Needs
// token_ to be set. An empty result means that the value still awaits bytes.
std::optional<MessageValue> BinarySerializer::feedToken(std::uint8_t byte) {
    TokenBuilder& token = *token_;
    if (token.headBytesLeft > 0) {
        // Reals take all their bytes; lengths and integers are kept modulo 2^32.
        token.head = (token.head << 8) | byte;
        // A double needs all 64 bits of the head; for the rest, only the last four bytes received
        // count.
        if (token.pattern != Pattern::Double) {
            token.head &= 0xFFFFFFFFu;
        }
        --token.headBytesLeft;
        return token.headBytesLeft == 0 ? finishHead(token) : std::nullopt;
    }
    token.body.push_back(static_cast<char>(byte));
    --token.bodyBytesLeft;
    return token.bodyBytesLeft == 0 ? std::optional<MessageValue>(finishBody(token)) : std::nullopt;
}

// Turns the collected head into a number, or into the length of a body that is still to come; in
// that case the token stays open and nothing is returned.
std::optional<MessageValue> BinarySerializer::finishHead(TokenBuilder& token) {
    const std::uint64_t head = token.head;
    switch (token.pattern) {
        case Pattern::UnsignedInt:
            return MessageValue(static_cast<std::uint32_t>(head));
        case Pattern::Int:
            // Going through 32 unsigned bits restores the sign: FF FF FF FF reads as -1.
            return MessageValue(static_cast<std::int32_t>(static_cast<std::uint32_t>(head)));
        case Pattern::Double:
            return MessageValue(std::bit_cast<double>(head));
        case Pattern::Float:
            return MessageValue(std::bit_cast<float>(static_cast<std::uint32_t>(head)));
        case Pattern::ByteArray:
        case Pattern::String:
            if (head == 0) {
                return finishBody(token);
            }
            // refuse throws, so an announced length over the limit ends here, before any of its
            // body is taken.
            if (head > limits_.maxValueBytes) {
                refuse(logLine("a value of ", head, " bytes is more than the limit of ",
                               limits_.maxValueBytes));
            }
            // The body is awaited as it arrives; nothing is set aside for the announced length.
            token.bodyBytesLeft = head;
            return std::nullopt;
        default:
            // The bytes of the long value have been consumed by now, so the stream stays in step
            // and the message still gets a value in this place.
            note("long values are not supported, read as 0");
            return MessageValue(0);
    }
}

// Makes the value from the gathered bytes. A valid text is moved out of the token, so the callers
// drop the token straight afterwards.
MessageValue BinarySerializer::finishBody(TokenBuilder& token) {
    const bool isText = token.pattern == Pattern::ShortString || token.pattern == Pattern::String;
    const auto* data = reinterpret_cast<const std::uint8_t*>(token.body.data());
    if (!isText) {
        return MessageValue(MessageBytes(data, data + token.body.size()));
    }
    if (isUtf8({data, token.body.size()})) {
        return MessageValue(std::move(token.body));
    }
    note("a text that is no UTF-8 was received; its bad bytes read as U+FFFD");
    return MessageValue(textFromUtf8({data, token.body.size()}));
}

void BinarySerializer::AddByte(std::uint8_t byte) {
    countMessageBytes(1);
    std::optional<MessageValue> value = token_ ? feedToken(byte) : startToken(byte);
    if (value) {
        // The token is cleared first, because deliverValue may run the listener, which can throw
        // or feed this decoder again.
        token_.reset();
        deliverValue(std::move(*value));
    }
}

void BinarySerializer::AddBytes(std::span<const std::uint8_t> bytes) {
    std::size_t fed = 0;
    AddBytes(bytes, fed);
}

void BinarySerializer::AddBytes(std::span<const std::uint8_t> bytes, std::size_t& fed) {
    const std::uint8_t* at = bytes.data();
    const std::uint8_t* const end = at + bytes.size();
    // Every step moves past its bytes before it delivers what they complete, so whatever
    // leaves this call, the bytes before `at` are the ones fed.
    struct Tally {
        // Refers to the caller's moving pointer itself, not to a copy, so the destructor sees how
        // far it got even when an exception leaves the loop.
        const std::uint8_t* const& at;
        const std::uint8_t* const begin;
        std::size_t& fed;
        ~Tally() { fed = static_cast<std::size_t>(at - begin); }
    } tally{at, bytes.data(), fed};
    while (at < end) {
        // Between messages, a message whose bytes are all there is read in one go.
        if (!token_ && !message_ && readWholeMessage(at, end)) {
            continue;
        }
        // True once the length is known and body bytes are awaited; tags and heads go through
        // AddByte one at a time.
        const bool inBody = token_ && token_->headBytesLeft == 0 && token_->bodyBytesLeft > 0;
        if (!inBody) {
            AddByte(*at++);
            continue;
        }
        // A body takes the bytes that are there, up to what it still awaits, in one step.
        TokenBuilder& token = *token_;
        const std::size_t count = static_cast<std::size_t>(
            std::min<std::uint64_t>(token.bodyBytesLeft, static_cast<std::size_t>(end - at)));
        // Counted before the append, so a chunk that passes the message limit is refused without
        // being stored.
        countMessageBytes(count);
        token.body.append(reinterpret_cast<const char*>(at), count);
        token.bodyBytesLeft -= count;
        at += count;
        if (token.bodyBytesLeft == 0) {
            MessageValue value = finishBody(token);
            token_.reset();
            deliverValue(std::move(value));
        }
    }
}

namespace {

// Gathers the bits of all bytes and looks at the top one at the end. ASCII is valid UTF-8, so such
// text can skip the fuller check.
bool isAscii(const std::uint8_t* data, std::size_t size) {
    std::uint8_t any = 0;
    for (std::size_t i = 0; i < size; ++i) {
        any |= data[i];
    }
    return any < 0x80;
}

std::uint64_t readBigEndian(const std::uint8_t* data, std::size_t count) {
    std::uint64_t number = 0;
    for (std::size_t i = 0; i < count; ++i) {
        number = (number << 8) | data[i];
    }
    return number;
}

}  // namespace

// The quick road for a value that lies whole in the bytes at hand. Anything the byte-wise road
// would note (an unwritten tag, a long value, more than four length bytes, text that is no
// UTF-8) or that is not all there yet is left to that road: false, and `at` stays put.
[[gnu::always_inline]] inline bool BinarySerializer::readWholeValue(const std::uint8_t*& at,
                                                                    const std::uint8_t* end,
                                                                    WholeValue& value) {
    struct Tag {
        Pattern pattern;
        std::uint8_t low;
    };
    // Built at compile time from classify itself, so both roads read a tag the same way.
    static constexpr auto tags = [] {
        std::array<Tag, 256> table{};
        for (int byte = 0; byte < 256; ++byte) {
            std::uint8_t low = 0;
            const Pattern pattern = classify(static_cast<std::uint8_t>(byte), low);
            table[static_cast<std::size_t>(byte)] = {pattern, low};
        }
        return table;
    }();
    if (at == end) {
        return false;
    }
    const std::uint8_t tagByte = *at;
    if (tagByte >= 0x20 && tagByte <= 0x2F) {
        return false;
    }
    const Tag tag = tags[tagByte];
    const std::uint8_t* const next = at + 1;
    const auto available = static_cast<std::size_t>(end - next);
    // A text or byte array of `size` bytes at `data`.
    const auto body = [&](const std::uint8_t* data, std::uint64_t size, bool isText) {
        // Compared in 64 bits before the length is narrowed or any body byte is read. `value` and
        // `at` change only after the checks have passed.
        if (static_cast<std::uint64_t>(end - data) < size) {
            return false;
        }
        const auto length = static_cast<std::size_t>(size);
        if (isText && !isAscii(data, length) && !isUtf8({data, length})) {
            return false;
        }
        value.kind = isText ? WholeValue::Kind::Text : WholeValue::Kind::Bytes;
        value.data = data;
        value.size = length;
        at = data + length;
        return true;
    };
    const auto number = [&](double held, std::size_t bytesAfterTag) {
        value.kind = WholeValue::Kind::Number;
        value.number = held;
        at = next + bytesAfterTag;
        return true;
    };
    switch (tag.pattern) {
        case Pattern::ShortString:
            return body(next, tag.low, true);
        case Pattern::ShortByteArray:
            return body(next, tag.low, false);
        case Pattern::ShortUnsignedInt:
            return number(tag.low, 0);
        case Pattern::BooleanTrue:
        case Pattern::BooleanFalse:
            value.kind = WholeValue::Kind::Boolean;
            value.flag = tag.pattern == Pattern::BooleanTrue;
            at = next;
            return true;
        case Pattern::String:
        case Pattern::ByteArray: {
            const std::size_t lengthBytes = tag.low + 1u;
            // The order of the tests matters: the length bytes are read only once they are known
            // to be there.
            return lengthBytes <= 4 && available >= lengthBytes &&
                   body(next + lengthBytes, readBigEndian(next, lengthBytes),
                        tag.pattern == Pattern::String);
        }
        case Pattern::UnsignedInt:
        case Pattern::Int: {
            const std::size_t count = tag.low + 1u;
            if (count > 4 || available < count) {
                return false;
            }
            const auto bits = static_cast<std::uint32_t>(readBigEndian(next, count));
            return tag.pattern == Pattern::Int ? number(static_cast<std::int32_t>(bits), count)
                                               : number(bits, count);
        }
        case Pattern::Float:
            return available >= 4 &&
                   number(std::bit_cast<float>(static_cast<std::uint32_t>(readBigEndian(next, 4))),
                          4);
        case Pattern::Double:
            return available >= 8 && number(std::bit_cast<double>(readBigEndian(next, 8)), 8);
        case Pattern::UnsignedLong:
        case Pattern::Long:
            return false;
    }
    return false;
}

// A whole ordinary message (a whole non-negative count, a text type, values the quick road
// reads) is decoded and emitted at once; otherwise false, `at` stays put and the byte-wise road
// takes it.
bool BinarySerializer::readWholeMessage(const std::uint8_t*& at, const std::uint8_t* end) {
    const std::uint8_t* cursor = at;
    WholeValue count;
    if (!readWholeValue(cursor, end, count) || count.kind != WholeValue::Kind::Number) {
        return false;
    }
    // Every value takes a byte at least, so a count beyond the bytes left cannot complete here.
    const double announced = count.number;
    if (!(announced >= 0) || announced != std::trunc(announced) ||
        announced > static_cast<double>(end - cursor)) {
        return false;
    }
    WholeValue type;
    if (!readWholeValue(cursor, end, type) || type.kind != WholeValue::Kind::Text ||
        type.size > limits_.maxValueBytes) {
        return false;
    }
    const auto values = static_cast<std::size_t>(announced);
    // The slots alone past the limit: the byte-wise road refuses the message where it passes.
    const std::uint64_t slots = static_cast<std::uint64_t>(values) * kValueSlotBytes;
    if (slots > limits_.maxMessageBytes) {
        return false;
    }
    // The message is built inside its event, so that nothing of it is moved again.
    MessageEvent event{Message()};
    Message& message = event.message;
    message.reserve(values);
    for (std::size_t i = 0; i < values; ++i) {
        WholeValue value;
        if (!readWholeValue(cursor, end, value) || value.size > limits_.maxValueBytes) {
            return false;
        }
        switch (value.kind) {
            case WholeValue::Kind::Number:
                message.emplace(value.number);
                break;
            case WholeValue::Kind::Boolean:
                message.emplace(value.flag);
                break;
            case WholeValue::Kind::Text:
                message.emplace(
                    std::string_view(reinterpret_cast<const char*>(value.data), value.size));
                break;
            case WholeValue::Kind::Bytes:
                message.emplace(MessageBytes(value.data, value.data + value.size));
                break;
        }
    }
    // A message past the limits takes the byte-wise road, which refuses it where it passes them.
    if (static_cast<std::uint64_t>(cursor - at) + slots > limits_.maxMessageBytes) {
        return false;
    }
    message.setType(std::string(reinterpret_cast<const char*>(type.data), type.size));
    at = cursor;
    emit(event);
    return true;
}

void BinarySerializer::emit(const MessageEvent& event) {
    // Without a listener, a decoded message is dropped.
    if (!listener_) {
        return;
    }
    // A listener replaced while it runs is kept until the outermost emission has ended.
    struct Emitting {
        BinarySerializer& decoder;
        // Counts nested emissions, which arise when a listener feeds this decoder. The destructor
        // counts down even when the listener throws, and only the outermost one frees the retired
        // listeners, as an outer listener may still be running.
        explicit Emitting(BinarySerializer& owner) : decoder(owner) { ++decoder.emitting_; }
        ~Emitting() {
            if (--decoder.emitting_ == 0) {
                decoder.retired_.clear();
            }
        }
        Emitting(const Emitting&) = delete;
        Emitting& operator=(const Emitting&) = delete;
    } emitting(*this);
    const MessageListener& listener = *listener_;
    listener(event);
}

// Moving the pointer into retired_ keeps the running function at its address, so the reference
// held in emit stays valid. Outside an emission the old listener is destroyed at once. An empty
// function leaves no listener.
void BinarySerializer::setMessageListener(MessageListener listener) {
    if (emitting_ > 0 && listener_) {
        retired_.push_back(std::move(listener_));
    }
    listener_ = listener ? std::make_unique<const MessageListener>(std::move(listener)) : nullptr;
}

void BinarySerializer::deliverValue(MessageValue value) {
    if (!message_) {
        message_ = MessageBuilder{};
    }
    MessageBuilder& builder = *message_;
    if (!builder.count) {
        builder.count = countFrom(value);
        // A few slots are set aside at once; a count beyond them grows with the values that come.
        constexpr std::int64_t setAside = 8;
        builder.message.reserve(
            static_cast<std::size_t>(std::clamp<std::int64_t>(*builder.count, 0, setAside)));
        return;
    }
    if (!builder.typeSet) {
        std::string* text = value.text();
        builder.message.setType(text != nullptr ? std::move(*text) : textForm(value));
        builder.typeSet = true;
    } else {
        countMessageBytes(kValueSlotBytes);
        builder.message.add(std::move(value));
    }
    const bool complete = *builder.count >= 0 &&
                          builder.message.length() == static_cast<std::uint64_t>(*builder.count);
    if (!complete) {
        return;
    }
    // The decoder is clean before the listener runs, so whatever it does or raises, the next
    // byte starts a new message.
    const MessageEvent event(std::move(builder.message));
    message_.reset();
    messageBytes_ = 0;
    emit(event);
}

// Reads a count leniently, noting what is odd: 2.7 is noted and becomes 2.
std::int64_t BinarySerializer::countFrom(const MessageValue& value) {
    double number = 0;
    if (const double* held = value.number()) {
        number = *held;
    } else {
        note("a message count that is no number was received");
        const std::string text = textForm(value);
        // Takes the number at the start of the text, so "12ab" gives 12; text with none, or one
        // out of range, gives 0. It also accepts "inf" and "nan", which the next check catches.
        const auto result = std::from_chars(text.data(), text.data() + text.size(), number);
        if (result.ec != std::errc{}) {
            number = 0;
        }
    }
    if (!std::isfinite(number)) {
        note("a message count that is no finite number was received, read as 0");
        return 0;
    }
    if (number != std::trunc(number) || number < 0) {
        note(logLine("a message count of ", numberText(number), " was received"));
    }
    // Counts beyond what a stream could ever hold are kept at that bound.
    constexpr double limit = 9.0e18;
    return static_cast<std::int64_t>(std::clamp(std::trunc(number), -limit, limit));
}

void BinarySerializer::countMessageBytes(std::uint64_t count) {
    // Runs over one message at a time, being set back to 0 when a message is delivered or refused.
    // Exactly the limit is still allowed.
    messageBytes_ += count;
    if (messageBytes_ > limits_.maxMessageBytes) {
        refuse(logLine("a message of more than ", limits_.maxMessageBytes, " bytes"));
    }
}

// Drops the half-read token and message before throwing, so the next byte fed is read as the start
// of a new message. It never returns, so callers holding a reference into token_ do not touch it
// again.
void BinarySerializer::refuse(const std::string& what) {
    token_.reset();
    message_.reset();
    messageBytes_ = 0;
    note(what);
    throw TooLarge(what);
}

void BinarySerializer::note(std::string problem) {
    // Logged before the text is moved away; lastProblem_ keeps only the latest one.
    Log::debug(logLine("BinarySerializer - AddByte(", problem, ")"));
    lastProblem_ = std::move(problem);
}

}  // namespace velloro
