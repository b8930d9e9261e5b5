#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "bridge/Export.h"

namespace velloro {

// The bytes of a byte-array value, and of an encoded message.
using MessageBytes = std::vector<std::uint8_t>;

// The wire class of a number, decided by its value alone.
enum class NumberClass {
    // A whole number within -2^31 .. 2^31-1.
    Int,
    // A whole number within 2^31 .. 2^32-1.
    UInt,
    // Any other number that binary32 holds exactly, infinities included.
    Float,
    // Everything else, NaN included.
    Double,
};

// The class of a number; the encoder and Message::toString agree on it.
VELLORO_API NumberClass numberClassOf(double value);

// The decimal form of a number: whole numbers without fraction or exponent ("102"), others in
// the shortest form that reads back to the same value; "NaN", "Infinity" and "-Infinity".
VELLORO_API std::string numberText(double value);

// Whether the bytes, or the text's bytes, are well-formed UTF-8 (the rule that text values of
// messages are read by).
VELLORO_API bool isUtf8(std::span<const std::uint8_t> bytes);
VELLORO_API bool isUtf8(std::string_view text);
// UTF-8 bytes as text; each malformed byte becomes U+FFFD, and *malformed is set when given.
VELLORO_API std::string textFromUtf8(std::span<const std::uint8_t> bytes,
                                     bool* malformed = nullptr);

namespace detail {
// Fails with "<kind> is not yet supported" for a value a message cannot carry.
[[noreturn]] void throwUnsupportedKind(std::string_view kind);
}  // namespace detail

// One value of a message: a number, a boolean, a text or a byte array.
class VELLORO_API MessageValue {
  public:
    // A number; integers of every width are numbers too (a char is taken for no number).
    template <typename Number>
    requires(std::is_arithmetic_v<Number> && !std::is_same_v<Number, bool> &&
             !std::is_same_v<Number, char>) MessageValue(Number number)
        : data_(static_cast<double>(number)) {}
    // A boolean.
    MessageValue(bool flag) : data_(flag) {}
    // A text.
    MessageValue(std::string text) : data_(std::move(text)) {}
    // A text; a null pointer is a missing value, which no message carries.
    MessageValue(const char* text);
    // A text.
    MessageValue(std::string_view text) : data_(std::in_place_type<std::string>, text) {}
    // A byte array.
    MessageValue(MessageBytes bytes) : data_(std::move(bytes)) {}
    // A missing value is no value of a message.
    MessageValue(std::nullptr_t) = delete;
    // A single character is neither a number nor a text here; say which one is meant.
    MessageValue(char) = delete;

    // The number, or nullptr for another kind.
    const double* number() const { return std::get_if<double>(&data_); }
    // The boolean, or nullptr for another kind.
    const bool* boolean() const { return std::get_if<bool>(&data_); }
    // The text, or nullptr for another kind.
    const std::string* text() const { return std::get_if<std::string>(&data_); }
    // The text, open to change or to be moved out, or nullptr for another kind.
    std::string* text() { return std::get_if<std::string>(&data_); }
    // The byte array, or nullptr for another kind.
    const MessageBytes* bytes() const { return std::get_if<MessageBytes>(&data_); }

    // The held alternative, for std::visit.
    const std::variant<double, bool, std::string, MessageBytes>& data() const { return data_; }

    // Same kind and same content (numbers compare as doubles, so NaN equals nothing).
    bool operator==(const MessageValue&) const = default;

  private:
    std::variant<double, bool, std::string, MessageBytes> data_;
};

// The text form of a value of any kind: a text unchanged, a number as numberText gives it,
// "true" or "false", the bytes of a byte array read as UTF-8.
VELLORO_API std::string textForm(const MessageValue& value);

// A value as a message takes it; anything of another kind fails with the unsupported-kind error.
template <typename Value>
requires std::constructible_from<MessageValue, Value&&> MessageValue toMessageValue(Value&& value) {
    return MessageValue(std::forward<Value>(value));
}
// A missing value fails as the kind "object".
[[noreturn]] inline MessageValue toMessageValue(std::nullptr_t) {
    detail::throwUnsupportedKind("object");
}
// An optional value: the value it holds; when empty, a missing value.
template <typename Value>
MessageValue toMessageValue(const std::optional<Value>& value) {
    if (!value) {
        detail::throwUnsupportedKind("object");
    }
    return toMessageValue(*value);
}

// A realtime message: a type text and an ordered list of values.
class VELLORO_API Message {
  public:
    // A message without type and values.
    Message() = default;
    // A message of the given type holding the given values in order, as add appends them.
    template <typename... Values>
    explicit Message(std::string type, Values&&... values) : type_(std::move(type)) {
        add(std::forward<Values>(values)...);
    }

    // The message type, e.g. "hand".
    const std::string& type() const { return type_; }
    // Replaces the message type.
    void setType(std::string type) { type_ = std::move(type); }
    // Number of values; the type is not counted.
    std::size_t length() const { return values_.size(); }
    // The values in order.
    const std::vector<MessageValue>& values() const { return values_; }

    // Sets aside room for this many values.
    void reserve(std::size_t count) { values_.reserve(count); }

    // Appends each value in order; on a value of an unsupported kind it fails, and the values
    // before that one stay appended.
    template <typename... Values>
    void add(Values&&... values) {
        (values_.push_back(toMessageValue(std::forward<Values>(values))), ...);
    }

    // The number at index; 0 for another kind or past the end.
    double getNumber(std::size_t index) const;
    // The number at index if it is whole and within signed 32 bits; otherwise 0.
    std::int32_t getInt(std::size_t index) const;
    // The number at index if it is whole and within 0 .. 2^32-1; otherwise 0.
    std::uint32_t getUInt(std::size_t index) const;
    // The text form of the value at index, of any kind; fails past the end.
    std::string getString(std::size_t index) const;
    // The boolean at index; false for another kind or past the end.
    bool getBoolean(std::size_t index) const;
    // The byte array at index; nothing for another kind or past the end.
    std::optional<MessageBytes> getByteArray(std::size_t index) const;
    // The value at index as stored; nothing past the end.
    std::optional<MessageValue> getObject(std::size_t index) const;

    // Appends one value made in place from what its constructor takes.
    template <typename... Args>
    void emplace(Args&&... args) {
        values_.emplace_back(std::forward<Args>(args)...);
    }

    // Calls add(value) once per value, in order.
    template <typename Add>
    void clone(Add&& add) const {
        for (const MessageValue& value : values_) {
            add(value);
        }
    }

    // A dump of the type and every value with its kind, one line each.
    std::string toString() const;

    // Same type and equal values in the same order.
    bool operator==(const Message&) const = default;

  private:
    const MessageValue* at(std::size_t index) const;

    std::string type_;
    std::vector<MessageValue> values_;
};

}  // namespace velloro
