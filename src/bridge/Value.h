#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "bridge/Export.h"

namespace velloro {

class Value;
class ValueMap;

// The bytes of a byte-array value.
using ByteArray = std::vector<std::uint8_t>;
// A byte array is held by reference: copies of a value share the same bytes.
using SharedBytes = std::shared_ptr<ByteArray>;
// The elements of an array value; a hole is an absent element.
using ValueArray = std::vector<Value>;

// A point in time, as milliseconds since 1970-01-01 00:00 UTC.
struct VELLORO_API DateTime {
    // The point in time.
    std::int64_t millisecondsSinceEpoch = 0;

    // Equal when they are the same point in time.
    bool operator==(const DateTime&) const = default;
};

namespace detail {

// Owns a T on the heap and copies it deeply, so that values can nest arrays and objects.
template <typename T>
class VELLORO_API DeepBox {
  public:
    explicit DeepBox(T content) : content_(std::make_unique<T>(std::move(content))) {}
    DeepBox(const DeepBox& other) : content_(std::make_unique<T>(*other.content_)) {}
    DeepBox(DeepBox&&) noexcept = default;
    DeepBox& operator=(const DeepBox& other) {
        content_ = std::make_unique<T>(*other.content_);
        return *this;
    }
    DeepBox& operator=(DeepBox&&) noexcept = default;

    T& get() { return *content_; }
    const T& get() const { return *content_; }

  private:
    std::unique_ptr<T> content_;
};

struct AbsentTag {};
struct NullTag {};
struct RemovalMarkerTag {};

// An instance of some other class, held by shared pointer together with its class.
struct VELLORO_API OtherObject {
    std::shared_ptr<void> object;
    std::type_index type;
};

}  // namespace detail

// A dynamic value of the object database: a property of a stored object or an element of an
// array, nested to any depth. Arrays and objects are copied deeply; byte arrays are shared.
class VELLORO_API Value {
  public:
    // The kinds a value can be.
    enum class Kind {
        Absent,         // no value: an unset property or a hole of an array
        Null,           // the null value
        Boolean,        // true or false
        Number,         // a 64-bit real; whole numbers are numbers too
        Text,           // a UTF-8 string
        Date,           // a point in time
        ByteArray,      // shared bytes
        Array,          // elements indexed from 0, with holes
        Object,         // a map from text keys to values, in insertion order
        RemovalMarker,  // the marker of a removed property in a change set
        Other,          // an instance of another class
    };

    // The absent value.
    Value() = default;
    // A boolean.
    Value(bool flag) : data_(flag) {}
    // A number; integers of every width become numbers (a char is no number here).
    template <typename Number>
    requires(std::is_arithmetic_v<Number> && !std::is_same_v<Number, bool> &&
             !std::is_same_v<Number, char>) Value(Number number)
        : data_(static_cast<double>(number)) {}
    // A text.
    Value(std::string text) : data_(std::move(text)) {}
    // A text; a null pointer gives the null value.
    Value(const char* text);
    // A text.
    Value(std::string_view text) : data_(std::string(text)) {}
    // A date.
    Value(DateTime date) : data_(date) {}
    // A byte array, shared with the caller; an empty pointer gives the null value.
    Value(SharedBytes bytes);
    // An array.
    Value(ValueArray elements) : data_(detail::DeepBox<ValueArray>(std::move(elements))) {}
    // An object.
    Value(ValueMap object);
    // Say whether a character is meant as a text or a number.
    Value(char) = delete;

    // The absent value.
    static Value absent() { return Value(); }
    // The null value.
    static Value null();
    // A date at the given milliseconds since the epoch.
    static Value date(std::int64_t millisecondsSinceEpoch);
    // A byte array made from these bytes.
    static Value bytes(ByteArray bytes);
    // The marker of a removed property (text form "[FieldToBeRemoved]").
    static Value removalMarker();
    // An instance of another class, for example a database object held as a property.
    template <typename T>
    static Value other(std::shared_ptr<T> object) {
        Value value;
        if (object) {
            value.data_ = detail::OtherObject{std::move(object), std::type_index(typeid(T))};
        } else {
            value.data_ = detail::NullTag{};
        }
        return value;
    }

    // Which kind this value is.
    Kind kind() const { return static_cast<Kind>(data_.index()); }
    // True for the absent value.
    bool isAbsent() const { return kind() == Kind::Absent; }
    // True for the null value.
    bool isNull() const { return kind() == Kind::Null; }
    // True for the removal marker.
    bool isRemovalMarker() const { return kind() == Kind::RemovalMarker; }

    // The boolean, or nullptr for another kind.
    const bool* boolean() const { return std::get_if<bool>(&data_); }
    // The number, or nullptr for another kind.
    const double* number() const { return std::get_if<double>(&data_); }
    // The text, or nullptr for another kind.
    const std::string* text() const { return std::get_if<std::string>(&data_); }
    // The date, or nullptr for another kind.
    const DateTime* date() const { return std::get_if<DateTime>(&data_); }
    // The bytes, or nullptr for another kind.
    const ByteArray* bytes() const;
    // The shared bytes (the same array this value holds), or an empty pointer for another kind.
    SharedBytes sharedBytes() const;
    // The elements, or nullptr for another kind.
    const ValueArray* array() const;
    // The elements for changing them in place, or nullptr for another kind.
    ValueArray* array();
    // The object, or nullptr for another kind.
    const ValueMap* object() const;
    // The object for changing it in place, or nullptr for another kind.
    ValueMap* object();
    // The instance of another class when it is a T, else an empty pointer.
    template <typename T>
    std::shared_ptr<T> other() const {
        const auto* held = std::get_if<detail::OtherObject>(&data_);
        if (!held || held->type != std::type_index(typeid(T))) {
            return nullptr;
        }
        return std::static_pointer_cast<T>(held->object);
    }

    // Deep equality: the same kind and content (numbers by ==, so NaN equals nothing; byte arrays
    // by their bytes; objects whatever their key order; other instances by identity).
    bool operator==(const Value& other) const;

  private:
    // The order of the alternatives is the order of Kind.
    using Data =
        std::variant<detail::AbsentTag, detail::NullTag, bool, double, std::string, DateTime,
                     SharedBytes, detail::DeepBox<ValueArray>, detail::DeepBox<ValueMap>,
                     detail::RemovalMarkerTag, detail::OtherObject>;
    Data data_;
};

// The members of an object value, in the order they were first set.
class VELLORO_API ValueMap {
  public:
    // A member: its name and its value.
    using Entry = std::pair<std::string, Value>;
    // Walks the members in their order.
    using const_iterator = std::vector<Entry>::const_iterator;

    // An empty object.
    ValueMap() = default;
    // An object with these members; a later duplicate key replaces the earlier value.
    ValueMap(std::initializer_list<Entry> entries);

    // The value of a key; the absent value when the key is not set.
    const Value& get(std::string_view key) const;
    // The value of a key for changing it in place, or nullptr when the key is not set.
    Value* find(std::string_view key);
    // True when the key is set (to any value, the absent value included).
    bool contains(std::string_view key) const { return index_.count(std::string(key)) != 0; }
    // Sets a key: a known key keeps its place, a new one goes last.
    void set(std::string key, Value value);
    // Removes a key; false when it was not set.
    bool remove(std::string_view key);
    // The place of a key in the order of the members, or none when it is not set.
    std::optional<std::size_t> position(std::string_view key) const;

    // The number of keys.
    std::size_t size() const { return entries_.size(); }
    // True without keys.
    bool empty() const { return entries_.empty(); }
    // The members in order.
    const_iterator begin() const { return entries_.begin(); }
    // The end of the members.
    const_iterator end() const { return entries_.end(); }

    // The same keys with equal values, in any order.
    bool operator==(const ValueMap& other) const;

  private:
    std::vector<Entry> entries_;
    std::unordered_map<std::string, std::size_t> index_;
};

inline Value::Value(ValueMap object) : data_(detail::DeepBox<ValueMap>(std::move(object))) {}

}  // namespace velloro
