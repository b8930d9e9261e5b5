/*
 * Checks the conversion between Value and the protobuf ValueObject in both directions, and that
 * between maps and lists of key/value pairs. Values are encoded through messageOf and decoded
 * again, so that each direction is held against the other. Where a test must control exactly what
 * the decoder reads, such as repeated names, an unknown type or a huge array index, it builds the
 * message by hand.
 */
#include <cmath>
#include <limits>
#include <memory>

#include <gtest/gtest.h>

#include "bridge/Value.h"
#include "bridge/generated/VelloroError.h"
#include "bridge/utils/Converter.h"

namespace velloro {
namespace {

using messages::ValueObject;
using messages::ValueType;

// getValueObject returns an optional, which is empty for values that have no message form. An
// empty one is recorded as a failure, and a blank message is returned so that the caller can go on
// without reading an empty optional.
ValueObject messageOf(const Value& value, bool sparse = false) {
    const auto message = Converter::getValueObject(value, sparse);
    EXPECT_TRUE(message.has_value());
    return message.value_or(ValueObject());
}

TEST(ConverterNumbers, TheStoredTypeFollowsFromTheValue) {
    const double inf = std::numeric_limits<double>::infinity();
    // Whole numbers take the first of INT, UINT and LONG that holds them: 2147483648 is one too
    // large for INT, 4294967296 one too large for UINT. Other values are FLOAT if 32 bits hold
    // them exactly, as with 0.5, and DOUBLE if not, as with 0.1. 9223372036854774784 is the
    // largest double below 2^63 and still a LONG; 2^63 does not fit, but as a power of two it is
    // exact as a FLOAT. -2^63 is expected as FLOAT too, although a signed 64-bit integer could
    // hold it.
    const struct {
        double value;
        ValueType type;
    } cases[] = {
        {5, messages::INT},
        {-1, messages::INT},
        {-0.0, messages::INT},
        {2147483647, messages::INT},
        {-2147483648.0, messages::INT},
        {2147483648.0, messages::UINT},
        {4294967295.0, messages::UINT},
        {4294967296.0, messages::LONG},
        {-2147483649.0, messages::LONG},
        {9223372036854774784.0, messages::LONG},
        {0.5, messages::FLOAT},
        {3.25, messages::FLOAT},
        {std::pow(2.0, 70), messages::FLOAT},
        {std::pow(2.0, 63), messages::FLOAT},
        {-std::pow(2.0, 63), messages::FLOAT},
        {inf, messages::FLOAT},
        {-inf, messages::FLOAT},
        {0.1, messages::DOUBLE},
        {1.0 / 3.0, messages::DOUBLE},
        {16777217.5, messages::DOUBLE},
        {1e30, messages::DOUBLE},
        {std::nan(""), messages::DOUBLE},
    };
    for (const auto& c : cases) {
        const ValueObject message = messageOf(Value(c.value));
        EXPECT_EQ(message.value_type(), c.type) << c.value;
        const Value back = Converter::deserializeValueObject(message);
        ASSERT_TRUE(back.number()) << c.value;
        // NaN is unequal even to itself, so the comparison in the other branch could not pass for
        // it.
        if (std::isnan(c.value)) {
            EXPECT_EQ(*back.number(), 0);  // NaN reads back as 0
        } else {
            // For -0.0, stored as INT, the sign is lost, but the check passes because 0 == -0.0.
            EXPECT_EQ(*back.number(), c.value);
        }
    }
}

TEST(ConverterKinds, NullAndOtherObjectsGoOutAsTextWithoutAValue) {
    for (const Value& value : {Value::null(), Value::other(std::make_shared<int>(3))}) {
        const ValueObject message = messageOf(value);
        EXPECT_EQ(message.value_type(), messages::STRING);
        // The unset string field is what marks null. An empty text has the field set to no
        // characters, and so still comes back as a text in the round trip below.
        EXPECT_FALSE(message.has_string());
        EXPECT_TRUE(Converter::deserializeValueObject(message).isNull());
    }
    // These two give no message at all, so code that builds an enclosing message has to decide how
    // to show them, as arrays do for holes.
    EXPECT_FALSE(Converter::getValueObject(Value::absent(), false));
    EXPECT_FALSE(Converter::getValueObject(Value::removalMarker(), false));
}

TEST(ConverterKinds, TextsBooleansDatesAndBytesRoundTrip) {
    const Value date = Value::date(1700000000123);
    // The number needs more than 32 bits, so a narrowing on either way would show.
    const ValueObject dateMessage = messageOf(date);
    EXPECT_EQ(dateMessage.value_type(), messages::DATETIME);
    EXPECT_EQ(dateMessage.date_time(), 1700000000123);
    EXPECT_EQ(Converter::deserializeValueObject(dateMessage), date);

    for (const Value& value :
         {Value("text"), Value(""), Value(true), Value(false), Value::bytes({1, 2, 3})}) {
        EXPECT_EQ(Converter::deserializeValueObject(messageOf(value)), value);
    }
}

TEST(ConverterArrays, HolesAreEntriesWithoutValueUnlessSparse) {
    const Value array(ValueArray{Value(1), Value::absent(), Value(3)});
    const ValueObject full = messageOf(array, false);
    ASSERT_EQ(full.array_properties_size(), 3);
    EXPECT_EQ(full.array_properties(1).index(), 1);
    // The full form keeps the hole as an entry with index 1 and no value. The sparse form leaves
    // the entry out, and the jump from index 0 to 2 stands for it.
    EXPECT_FALSE(full.array_properties(1).has_value());
    const ValueObject sparse = messageOf(array, true);
    ASSERT_EQ(sparse.array_properties_size(), 2);
    EXPECT_EQ(sparse.array_properties(0).index(), 0);
    EXPECT_EQ(sparse.array_properties(1).index(), 2);
    // Both forms must read back alike: the length is the highest index plus one, here 3, and a
    // place without a value is absent.
    for (const ValueObject& message : {full, sparse}) {
        const Value back = Converter::deserializeValueObject(message);
        ASSERT_TRUE(back.array());
        ASSERT_EQ(back.array()->size(), 3u);
        EXPECT_EQ((*back.array())[0], Value(1));
        EXPECT_TRUE((*back.array())[1].isAbsent());
        EXPECT_EQ((*back.array())[2], Value(3));
    }
}

TEST(ConverterArrays, ASparseArrayReadsBackButAnswersCannotAskForEndlessHoles) {
    // One element far out, as a client may save it: it must load again.
    ValueArray far(31);
    far[30] = Value("x");
    const Value back = Converter::deserializeValueObject(messageOf(Value(far), true));
    ASSERT_TRUE(back.array());
    EXPECT_EQ(back.array()->size(), 31u);
    EXPECT_EQ((*back.array())[30], Value("x"));

    // A few bytes that name an index in the billions are refused, also when spread over
    // several arrays of one value.
    ValueObject hostile;
    hostile.set_value_type(messages::ARRAY);
    auto* entry = hostile.add_array_properties();
    // Filling the gap would take 2000000001 places for a single entry.
    entry->set_index(2000000000);
    *entry->mutable_value() = messageOf(Value(1));
    EXPECT_THROW(Converter::deserializeValueObject(hostile), VelloroError);

    ValueObject many;
    many.set_value_type(messages::OBJ);
    // The three arrays ask for 100000 holes each, 300000 together, and the holes are counted over
    // the whole value.
    for (int i = 0; i < 3; ++i) {
        ValueObject array;
        array.set_value_type(messages::ARRAY);
        auto* element = array.add_array_properties();
        element->set_index(100000);
        *element->mutable_value() = messageOf(Value(1));
        auto* property = many.add_object_properties();
        property->set_name("a" + std::to_string(i));
        *property->mutable_value() = array;
    }
    EXPECT_THROW(Converter::deserializeValueObject(many), VelloroError);
    // The budget belongs to one read: the next one starts afresh.
    EXPECT_NO_THROW(Converter::deserializeValueObject(messageOf(Value(far), true)));
}

TEST(ConverterObjects, NestedObjectsRoundTripAndLaterDuplicatesWin) {
    const Value object(ValueMap{{"a", Value(1)}, {"b", Value(ValueMap{{"c", Value("d")}})}});
    EXPECT_EQ(Converter::deserializeValueObject(messageOf(object)), object);

    // A repeated protobuf field keeps both entries named k. They are decoded in order, so the 2
    // overwrites the 1.
    ValueObject duplicated;
    duplicated.set_value_type(messages::OBJ);
    for (const int n : {1, 2}) {
        auto* property = duplicated.add_object_properties();
        property->set_name("k");
        property->mutable_value()->set_value_type(messages::INT);
        property->mutable_value()->set_int32(n);
    }
    const Value back = Converter::deserializeValueObject(duplicated);
    ASSERT_TRUE(back.object());
    EXPECT_EQ(back.object()->get("k"), Value(2));
}

TEST(ConverterObjects, AnUnknownValueTypeFailsWithIdZero) {
    // As the wire brings it: field 1 (the value type) with 11, a number the enumeration lacks.
    ValueObject message;
    // Parsing succeeds because protobuf does not fail on an enum number it does not know, so the
    // refusal has to come from the converter.
    ASSERT_TRUE(message.ParseFromString(std::string("\x08\x0b", 2)));
    try {
        Converter::deserializeValueObject(message);
        FAIL() << "no error";
    } catch (const VelloroError& error) {
        EXPECT_EQ(error.message(), "Unknown valuetype in returned BigDBObject");
        EXPECT_EQ(error.code(), 0);
    }
}

TEST(ConverterKeyValues, MapsBecomeTextPairsAndBack) {
    // A pair holds only texts, so the kind of a value is lost on the way: the number 1 goes out as
    // "1" and would read back as a text.
    const auto pairs = Converter::toKeyValueArray(ValueMap{{"a", Value(1)}, {"b", Value(true)}});
    ASSERT_EQ(pairs.size(), 2);
    EXPECT_EQ(pairs[0].key(), "a");
    EXPECT_EQ(pairs[0].value(), "1");
    EXPECT_EQ(pairs[1].key(), "b");
    EXPECT_EQ(pairs[1].value(), "true");
    EXPECT_EQ(Converter::toKeyValueArray(ValueMap()).size(), 0);

    google::protobuf::RepeatedPtrField<messages::KeyValuePair> in;
    for (const auto& [k, v] : {std::pair{"x", "1"}, std::pair{"x", "2"}, std::pair{"y", "3"}}) {
        auto* pair = in.Add();
        pair->set_key(k);
        pair->set_value(v);
    }
    const ValueMap map = Converter::toKeyValueObject(in);
    // Three pairs give two entries, since the second x replaces the first.
    EXPECT_EQ(map.size(), 2u);
    EXPECT_EQ(map.get("x"), Value("2"));
}

}  // namespace
}  // namespace velloro
