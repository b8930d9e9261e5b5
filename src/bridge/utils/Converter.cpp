/*
 * Translates between the program's dynamic values and the protobuf messages that carry them, in
 * both directions. Writing starts in getValueObject, which picks a wire type for a value and comes
 * back to itself through the array and object helpers for nested values. Reading starts in
 * deserializeValueObject and recurses in the same way through readArray and readObject, with one
 * hole budget per thread shared by the whole nested read. Absent values have no wire form, so the
 * writing functions differ mainly in whether they skip them, leave an entry without a value, or
 * send null. The key/value functions are a simpler path that carries text only.
 */
#include "bridge/utils/Converter.h"

#include <cmath>
#include <limits>

#include "bridge/Message.h"
#include "bridge/generated/Repeated.h"
#include "bridge/generated/VelloroError.h"

namespace velloro {
namespace {

using messages::ValueObject;
using messages::ValueType;

constexpr double kTwoTo32 = 4294967296.0;
// The largest double below 2^63: every whole number up to it in magnitude fits an int64.
constexpr double kLongLimit = 9223372036854774784.0;
// The empty elements (holes) that one returned value may hold in all its arrays together. Any
// array that a client saved fits (the database bounds an object's size), yet a hostile answer
// of a few bytes cannot ask for billions of holes.
constexpr std::int64_t kHoleBudget = std::int64_t{1} << 18;

// What is left of the budget while a value is being read; each outermost read starts afresh.
thread_local std::int64_t holesLeft = kHoleBudget;
// Counts the reads now nested on this thread; zero means that the next read is an outermost one.
thread_local int readDepth = 0;

// Held by each call of deserializeValueObject. Only the outermost one refills the budget, so
// nested arrays draw on the same allowance instead of getting a new one each. The destructor also
// runs when a read throws, which brings the depth back to zero for the next read.
struct ReadScope {
    ReadScope() {
        if (readDepth++ == 0) {
            holesLeft = kHoleBudget;
        }
    }
    ~ReadScope() { --readDepth; }
    ReadScope(const ReadScope&) = delete;
    ReadScope& operator=(const ReadScope&) = delete;
};

// A number truncated toward zero and wrapped modulo 2^32, as an unsigned integer.
std::uint32_t wrapToUint32(double value) {
    // NaN and the infinities have no remainder, and converting them to an integer would be
    // undefined.
    if (!std::isfinite(value)) {
        return 0;
    }
    double wrapped = std::fmod(std::trunc(value), kTwoTo32);
    // fmod keeps the sign of its first argument: -1 stays -1 here and becomes 4294967295, which
    // setNumber then reads as the signed -1.
    if (wrapped < 0) {
        wrapped += kTwoTo32;
    }
    return static_cast<std::uint32_t>(wrapped);
}

// Tells whether a trip through float gives the same number back: 0.5 does, 0.1 does not. The range
// test comes first because converting a finite double beyond float's range is undefined. Infinity
// passes, while NaN fails since it never equals itself.
bool isExactFloat(double value) {
    if (std::isfinite(value) && std::abs(value) > std::numeric_limits<float>::max()) {
        return false;
    }
    return static_cast<double>(static_cast<float>(value)) == value;
}

// Tries the wire types from narrow to wide and takes the first that holds the number exactly. For
// example, -1 goes as INT, 3000000000 as UINT (its signed reading is -1294967296), 5000000000 as
// LONG, 0.5 as FLOAT and 0.1 as DOUBLE. A whole number too large for LONG, such as 2^63, can still
// go as FLOAT. Infinity ends as FLOAT and NaN as DOUBLE; negative zero equals 0 and so loses its
// sign as INT.
void setNumber(ValueObject& message, double value) {
    const std::uint32_t asUnsigned = wrapToUint32(value);
    const auto asSigned = static_cast<std::int32_t>(asUnsigned);
    if (static_cast<double>(asSigned) == value) {
        message.set_value_type(messages::INT);
        message.set_int32(asSigned);
    } else if (static_cast<double>(asUnsigned) == value) {
        message.set_value_type(messages::UINT);
        message.set_u_int(asUnsigned);
    } else if (std::floor(value) == value && value >= -kLongLimit && value <= kLongLimit) {
        message.set_value_type(messages::LONG);
        message.set_long_(static_cast<std::int64_t>(value));
    } else if (isExactFloat(value)) {
        message.set_value_type(messages::FLOAT);
        message.set_float_(static_cast<float>(value));
    } else {
        message.set_value_type(messages::DOUBLE);
        message.set_double_(value);
    }
}

void addArrayElements(ValueObject& message, const ValueArray& elements, bool sparse) {
    for (std::size_t i = 0; i < elements.size(); ++i) {
        const Value& element = elements[i];
        // Skipping does not shift later elements, since each entry carries its own index. When not
        // sparse, an absent element still gets an entry with an index and no value, which
        // readArray takes for a hole.
        if (sparse && element.isAbsent()) {
            continue;
        }
        auto* property = message.add_array_properties();
        property->set_index(static_cast<std::int32_t>(i));
        if (auto converted = Converter::getValueObject(element, sparse)) {
            *property->mutable_value() = std::move(*converted);
        }
    }
}

// The two flags act at different depths: skipAbsent governs the members of this object, while
// sparse is handed down to the values nested in them. A member that is kept but converts to
// nothing leaves an entry with only its name.
void addObjectProperties(Converter::Repeated<messages::ObjectProperty>& properties,
                         const ValueMap& object, bool sparse, bool skipAbsent) {
    for (const auto& [name, member] : object) {
        if (skipAbsent && member.isAbsent()) {
            continue;
        }
        auto* property = properties.Add();
        property->set_name(name);
        if (auto converted = Converter::getValueObject(member, sparse)) {
            *property->mutable_value() = std::move(*converted);
        }
    }
}

// A closed enumeration keeps a number it does not know among the unknown fields.
bool hasUnknownValueType(const ValueObject& message) {
    const auto& unknown = message.GetReflection()->GetUnknownFields(message);
    for (int i = 0; i < unknown.field_count(); ++i) {
        if (unknown.field(i).number() == ValueObject::kValueTypeFieldNumber) {
            return true;
        }
    }
    return false;
}

// Being noreturn, this can end a function that returns a value, as deserializeValueObject does.
[[noreturn]] void failConversion(const std::string& message) {
    throw VelloroError(message, 0);
}

double readableNumber(double value) {
    return std::isnan(value) ? 0 : value;
}

// Entries may come in any order, and a later entry with the same index overwrites the earlier one.
// The result reaches just past the highest index that has a value, so holes at the end are not
// restored.
Value readArray(const ValueObject& message) {
    const auto& entries = message.array_properties();
    ValueArray elements;
    for (const auto& entry : entries) {
        if (!entry.has_value() || entry.index() < 0) {
            continue;  // a hole, or a name that is no index of an array
        }
        const auto index = static_cast<std::size_t>(entry.index());
        if (index >= elements.size()) {
            // Counts only the slots skipped between the present end and this index. Index 5 on an
            // empty array costs 5, and index 6 after it costs nothing. The charge is made before
            // the resize, so an excessive index fails without allocating, and slots filled later
            // are not refunded.
            const std::int64_t holes = entry.index() - static_cast<std::int64_t>(elements.size());
            if (holes > holesLeft) {
                failConversion("Array index out of range in returned BigDBObject");
            }
            holesLeft -= holes;
            elements.resize(index + 1);
        }
        elements[index] = Converter::deserializeValueObject(entry.value());
    }
    return Value(std::move(elements));
}

Value readObject(const ValueObject& message) {
    ValueMap object;
    for (const auto& property : message.object_properties()) {
        if (property.has_value()) {
            object.set(property.name(), Converter::deserializeValueObject(property.value()));
        }
    }
    return Value(std::move(object));
}

}  // namespace

std::optional<ValueObject> Converter::getValueObject(const Value& value, bool sparse) {
    ValueObject message;
    switch (value.kind()) {
        case Value::Kind::Absent:
        case Value::Kind::RemovalMarker:
            return std::nullopt;
        // Null travels as a STRING with no string set. An empty text does have its string set, so
        // the reader can tell the two apart.
        case Value::Kind::Null:
        case Value::Kind::Other:
            message.set_value_type(messages::STRING);
            break;
        case Value::Kind::Date:
            message.set_value_type(messages::DATETIME);
            message.set_date_time(value.date()->millisecondsSinceEpoch);
            break;
        case Value::Kind::Array:
            message.set_value_type(messages::ARRAY);
            addArrayElements(message, *value.array(), sparse);
            break;
        case Value::Kind::Text:
            message.set_value_type(messages::STRING);
            message.set_string(*value.text());
            break;
        case Value::Kind::Boolean:
            message.set_value_type(messages::BOOL);
            message.set_bool_(*value.boolean());
            break;
        case Value::Kind::ByteArray: {
            const ByteArray& bytes = *value.bytes();
            message.set_value_type(messages::BYTEARRAY);
            message.set_byte_array(bytes.data(), bytes.size());
            break;
        }
        case Value::Kind::Number:
            setNumber(message, *value.number());
            break;
        case Value::Kind::Object:
            message.set_value_type(messages::OBJ);
            addObjectProperties(*message.mutable_object_properties(), *value.object(), sparse,
                                sparse);
            break;
    }
    return message;
}

Value Converter::deserializeValueObject(const ValueObject& message) {
    const ReadScope scope;
    // This must come before the switch: with the unknown number set aside, value_type() would
    // report some known type and the value would be misread.
    if (hasUnknownValueType(message)) {
        failConversion("Unknown valuetype in returned BigDBObject");
    }
    switch (message.value_type()) {
        case messages::STRING:
            return message.has_string() ? Value(message.string()) : Value::null();
        case messages::INT:
            return Value(message.int32());
        case messages::UINT:
            return Value(message.u_int());
        case messages::LONG:
            // Numbers are held as doubles, so a LONG beyond 2^53 in magnitude may be rounded:
            // 9007199254740993 reads as 9007199254740992.
            return Value(static_cast<double>(message.long_()));
        case messages::BOOL:
            return Value(message.bool_());
        case messages::FLOAT:
            return Value(readableNumber(message.float_()));
        case messages::DOUBLE:
            return Value(readableNumber(message.double_()));
        case messages::BYTEARRAY:
            if (!message.has_byte_array()) {
                return Value::null();
            }
            return Value::bytes(
                ByteArray(message.byte_array().begin(), message.byte_array().end()));
        case messages::DATETIME:
            return Value::date(message.date_time());
        case messages::ARRAY:
            return readArray(message);
        case messages::OBJ:
            return readObject(message);
    }
    failConversion("Unknown valuetype in returned BigDBObject");
}

Converter::Repeated<ValueObject> Converter::toValueObjectArray(const std::vector<Value>& values) {
    Repeated<ValueObject> messages;
    for (const Value& value : values) {
        // The output keeps one message per input value, so positions still match. A value without
        // a wire form is sent as null instead of being dropped.
        auto converted = getValueObject(value, false);
        *messages.Add() = converted ? std::move(*converted) : *getValueObject(Value::null(), false);
    }
    return messages;
}

messages::NewBigDBObject Converter::toNewBigDBObject(const std::string& table,
                                                     const std::string& key,
                                                     const ValueMap& object) {
    messages::NewBigDBObject message;
    message.set_table(table);
    message.set_key(key);
    // Absent members at the top level keep an entry with their name and no value, while those
    // nested deeper are left out.
    addObjectProperties(*message.mutable_properties(), object, true, false);
    return message;
}

messages::BigDBObject Converter::toSparseBigDBObject(const std::string& key,
                                                     const std::string& version,
                                                     std::uint32_t creator,
                                                     const ValueMap& object) {
    messages::BigDBObject message;
    message.set_key(key);
    message.set_version(version);
    message.set_creator(creator);
    // Unlike toNewBigDBObject, this leaves absent members out at the top level too.
    addObjectProperties(*message.mutable_properties(), object, true, true);
    return message;
}

Converter::Repeated<messages::KeyValuePair> Converter::toKeyValueArray(const ValueMap& map) {
    Repeated<messages::KeyValuePair> pairs;
    for (const auto& [key, value] : map) {
        auto* pair = pairs.Add();
        pair->set_key(key);
        pair->set_value(textForm(value));
    }
    return pairs;
}

ValueMap Converter::toKeyValueObject(const Repeated<messages::KeyValuePair>& pairs) {
    return toKeyValueObject(messages::viewOf(pairs));
}

// Every value comes back as text, whatever it was before toKeyValueArray: the number 5 returns as
// the text "5".
ValueMap Converter::toKeyValueObject(messages::RepeatedView<messages::KeyValuePair> pairs) {
    ValueMap map;
    for (const messages::KeyValuePair* pair : pairs) {
        map.set(pair->key(), Value(pair->value()));
    }
    return map;
}

// This form does not keep the kind of the value: null and the text "null" give the same result,
// and a date becomes its count of milliseconds.
std::string Converter::textForm(const Value& value) {
    switch (value.kind()) {
        case Value::Kind::Text:
            return *value.text();
        case Value::Kind::Number:
            return numberText(*value.number());
        case Value::Kind::Boolean:
            return *value.boolean() ? "true" : "false";
        case Value::Kind::Null:
            return "null";
        case Value::Kind::Date:
            return std::to_string(value.date()->millisecondsSinceEpoch);
        case Value::Kind::RemovalMarker:
            return "[FieldToBeRemoved]";
        // Absent values, arrays, byte arrays, objects and values of the kind Other all end here,
        // so their contents are not carried.
        default:
            return "";
    }
}

}  // namespace velloro
