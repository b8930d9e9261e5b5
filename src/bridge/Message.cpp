/*
 * Reads typed values back out of a message and turns them into text. Every number is held as a
 * double, and its class (Int, UInt, Float or Double) is worked out from the value each time it is
 * needed. The getters go through one bounds-checked lookup and then test the kind of the value
 * found; most answer a missing or unsuitable value with a default, while the string getter raises
 * an error for a missing one. The text form of a value and the dump of a message share the same
 * number formatting.
 */
#include "bridge/Message.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "platform/runtime/Utf8.h"

namespace velloro {

bool isUtf8(std::span<const std::uint8_t> bytes) {
    return platform::runtime::isUtf8(bytes);
}

bool isUtf8(std::string_view text) {
    return platform::runtime::isUtf8(text);
}

std::string textFromUtf8(std::span<const std::uint8_t> bytes, bool* malformed) {
    return platform::runtime::textFromUtf8(bytes, malformed);
}

namespace {

// A double holds these three bounds exactly, so comparing against them involves no rounding.
constexpr double INT_MIN_VALUE = -2147483648.0;
constexpr double INT_MAX_VALUE = 2147483647.0;
constexpr double UINT_MAX_VALUE = 4294967295.0;

// The finite test is needed because truncating an infinity gives the same infinity, which would
// otherwise count as whole.
bool isWhole(double value) {
    return std::isfinite(value) && value == std::trunc(value);
}

// Whether binary32 holds the value exactly. Narrowing a finite value beyond the float range is
// undefined, so those values are settled before the cast.
bool fitsBinary32(double value) {
    if (std::isinf(value)) {
        return true;
    }
    if (std::isnan(value) || std::abs(value) > std::numeric_limits<float>::max()) {
        return false;
    }
    // The round trip through float shows any loss: 0.5 comes back unchanged, 0.1 does not.
    return static_cast<double>(static_cast<float>(value)) == value;
}

// The error a message raises for a bad call; the error type of the whole client library can
// take its place here without touching the callers.
[[noreturn]] void raise(std::string text) {
    throw std::runtime_error(std::move(text));
}

}  // namespace

namespace detail {

void throwUnsupportedKind(std::string_view kind) {
    raise(std::string(kind) + " is not yet supported");
}

}  // namespace detail

// The first matching range wins: 5 is Int, 3000000000 is UInt, 0.5 is Float and 0.1 is Double.
// Whole numbers outside both integer ranges fall through to the float test, so -1 is Int but
// 4294967296 is Float. NaN ends as Double.
NumberClass numberClassOf(double value) {
    if (isWhole(value) && value >= INT_MIN_VALUE && value <= INT_MAX_VALUE) {
        return NumberClass::Int;
    }
    if (isWhole(value) && value > INT_MAX_VALUE && value <= UINT_MAX_VALUE) {
        return NumberClass::UInt;
    }
    return fitsBinary32(value) ? NumberClass::Float : NumberClass::Double;
}

std::string numberText(double value) {
    if (std::isnan(value)) {
        return "NaN";
    }
    if (std::isinf(value)) {
        return value > 0 ? "Infinity" : "-Infinity";
    }
    // Either form fits with room to spare (the fixed one needs at most 21 digits and a sign), so
    // the error code of to_chars is not checked.
    char buffer[400];
    // Whole numbers below 10^21 are written out in full; adding 0.0 turns -0 into 0.
    const bool written = isWhole(value) && std::abs(value) < 1e21;
    // Without the fixed format to_chars picks the shorter notation, and 100000 would come out as
    // 1e+05.
    const auto result = written ? std::to_chars(buffer, buffer + sizeof buffer, value + 0.0,
                                                std::chars_format::fixed)
                                : std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// Constructing a std::string from a null pointer is undefined, so null is refused first.
MessageValue::MessageValue(const char* text) {
    if (text == nullptr) {
        detail::throwUnsupportedKind("object");
    }
    data_ = std::string(text);
}

// What is not text, number or boolean is taken to be bytes; a further kind would need its own
// branch before the last line.
std::string textForm(const MessageValue& value) {
    if (const std::string* text = value.text()) {
        return *text;
    }
    if (const double* number = value.number()) {
        return numberText(*number);
    }
    if (const bool* flag = value.boolean()) {
        return *flag ? "true" : "false";
    }
    return textFromUtf8(*value.bytes());
}

// The pointer refers into the message's own values, so it must not outlive them.
const MessageValue* Message::at(std::size_t index) const {
    return index < values_.size() ? &values_[index] : nullptr;
}

double Message::getNumber(std::size_t index) const {
    const MessageValue* value = at(index);
    const double* number = value != nullptr ? value->number() : nullptr;
    return number != nullptr ? *number : 0;
}

// The class is checked before the cast, which is undefined out of range; 2.5 and 3000000000 both
// give 0.
std::int32_t Message::getInt(std::size_t index) const {
    const MessageValue* value = at(index);
    const double* number = value != nullptr ? value->number() : nullptr;
    if (number == nullptr || numberClassOf(*number) != NumberClass::Int) {
        return 0;
    }
    return static_cast<std::int32_t>(*number);
}

std::uint32_t Message::getUInt(std::size_t index) const {
    const MessageValue* value = at(index);
    const double* number = value != nullptr ? value->number() : nullptr;
    // Tests the range, not the class, because a small value such as 7 is classed Int yet is a
    // valid unsigned one.
    if (number == nullptr || !isWhole(*number) || *number < 0 || *number > UINT_MAX_VALUE) {
        return 0;
    }
    return static_cast<std::uint32_t>(*number);
}

std::string Message::getString(std::size_t index) const {
    const MessageValue* value = at(index);
    if (value == nullptr) {
        raise("Message.getString(" + std::to_string(index) + "): no value at that index, the " +
              "message of type \"" + type_ + "\" holds " + std::to_string(values_.size()));
    }
    return textForm(*value);
}

// Numbers and text are not converted: a stored 1 reads as false.
bool Message::getBoolean(std::size_t index) const {
    const MessageValue* value = at(index);
    const bool* flag = value != nullptr ? value->boolean() : nullptr;
    return flag != nullptr && *flag;
}

std::optional<MessageBytes> Message::getByteArray(std::size_t index) const {
    const MessageValue* value = at(index);
    const MessageBytes* bytes = value != nullptr ? value->bytes() : nullptr;
    return bytes != nullptr ? std::optional<MessageBytes>(*bytes) : std::nullopt;
}

// Tells a missing value from a stored 0 or false, which the number and boolean getters cannot.
std::optional<MessageValue> Message::getObject(std::size_t index) const {
    const MessageValue* value = at(index);
    return value != nullptr ? std::optional<MessageValue>(*value) : std::nullopt;
}

namespace {

std::string dumpLine(const MessageValue& value) {
    if (const std::string* text = value.text()) {
        return "\tString\t\t" + *text;
    }
    if (const bool* flag = value.boolean()) {
        return std::string("\tBoolean\t\t") + (*flag ? "true" : "false");
    }
    if (const MessageBytes* bytes = value.bytes()) {
        return "\tByteArray\tLength:" + std::to_string(bytes->size());
    }
    // The other three kinds have returned by now, so the number is present.
    const double number = *value.number();
    switch (numberClassOf(number)) {
        case NumberClass::Int:
            return "\tint\t\t\t" + numberText(number);
        case NumberClass::UInt:
            return "\tuint\t\t" + numberText(number);
        case NumberClass::Float:
            return "\tFloat\t\t" + numberText(number);
        case NumberClass::Double:
            break;
    }
    return "\tDouble\t\t" + numberText(number);
}

}  // namespace

std::string Message::toString() const {
    std::string dump = "[velloro.Message]\n";
    dump += "type:\t\t" + type_ + "\n";
    dump += "length:\t\t" + std::to_string(values_.size()) + "\n";
    dump += "content:\tId\tType\t\tValue\n";
    dump += "\t\t\t---------------------\n";
    for (std::size_t i = 0; i < values_.size(); ++i) {
        dump += "\t\t\t" + std::to_string(i) + dumpLine(values_[i]) + "\n";
    }
    return dump;
}

}  // namespace velloro
