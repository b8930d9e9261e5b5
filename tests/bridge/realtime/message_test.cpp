/*
 * Checks Message as a container: building it, reading its values by index through typed getters,
 * visiting them and printing them. The numeric and boolean getters answer with a default when a
 * value has another kind, while getString turns every kind in the table into text. Missing values
 * are refused on the way in, by the constructor as well as by add. textFromUtf8, which replaces
 * malformed bytes in text, is checked on its own at the end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "bridge/Message.h"

namespace {

using velloro::Message;
using velloro::MessageBytes;
using velloro::MessageValue;

// Runs the call and returns the text of the exception it raised, or "no error", so one comparison
// covers both whether it failed and why. An exception not derived from std::exception passes
// through and fails the test.
std::string errorText(const std::function<void()>& call) {
    try {
        call();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "no error";
}

// Each case lists what every getter must return for one stored value. The integer getters give 0
// when the number does not fit: 3000000000 is too large for getInt but fine for getUInt, -1 is the
// reverse, and 1.5 fits neither. Text is not parsed, so "42" is 0 as a number, and true is not 1.
TEST(RealtimeMessage, GettersReadEachKind) {
    struct Case {
        MessageValue value;
        double number;
        std::int32_t integer;
        std::uint32_t unsignedInteger;
        std::string text;
        bool flag;
        bool hasBytes;
    };
    const double infinity = std::numeric_limits<double>::infinity();
    // Large whole numbers are printed with the digits the double really holds, so
    // 123456789012345680000 reads 123456789012345683968; at 1e21 the text changes to exponent
    // form.
    const Case cases[] = {
        {102, 102, 102, 102, "102", false, false},
        {-1, -1, -1, 0, "-1", false, false},
        {3000000000LL, 3e9, 0, 3000000000u, "3000000000", false, false},
        {4294967296LL, 4294967296.0, 0, 0, "4294967296", false, false},
        {-2147483648LL, -2147483648.0, std::numeric_limits<std::int32_t>::min(), 0, "-2147483648",
         false, false},
        {1.5, 1.5, 0, 0, "1.5", false, false},
        {0.1, 0.1, 0, 0, "0.1", false, false},
        {-0.0, -0.0, 0, 0, "0", false, false},
        {1e21, 1e21, 0, 0, "1e+21", false, false},
        {123456789012345680000.0, 123456789012345680000.0, 0, 0, "123456789012345683968", false,
         false},
        {infinity, infinity, 0, 0, "Infinity", false, false},
        {-infinity, -infinity, 0, 0, "-Infinity", false, false},
        {"hello", 0, 0, 0, "hello", false, false},
        {"42", 0, 0, 0, "42", false, false},
        {true, 0, 0, 0, "true", true, false},
        {false, 0, 0, 0, "false", false, false},
        {MessageBytes{0x68, 0x69}, 0, 0, 0, "hi", false, true},
    };
    for (const Case& c : cases) {
        const Message message("m", c.value);
        SCOPED_TRACE(c.text);
        EXPECT_EQ(message.getNumber(0), c.number);
        EXPECT_EQ(message.getInt(0), c.integer);
        EXPECT_EQ(message.getUInt(0), c.unsignedInteger);
        EXPECT_EQ(message.getString(0), c.text);
        EXPECT_EQ(message.getBoolean(0), c.flag);
        EXPECT_EQ(message.getByteArray(0).has_value(), c.hasBytes);
        EXPECT_EQ(message.getObject(0), c.value);
    }
    // NaN cannot stand in the table, because EXPECT_EQ on getNumber would compare it with itself
    // and fail.
    const Message nan("m", std::nan(""));
    EXPECT_TRUE(std::isnan(nan.getNumber(0)));
    EXPECT_EQ(nan.getInt(0), 0);
    EXPECT_EQ(nan.getString(0), "NaN");
    EXPECT_EQ(Message("m", MessageBytes{7}).getByteArray(0), MessageBytes{7});
}

// An index past the end gives 0, false or an empty optional, but getString raises. A caller that
// reads optional trailing texts has to check length() first.
TEST(RealtimeMessage, PastTheEndOnlyTheTextGetterFails) {
    const Message message("hand", "102");
    EXPECT_EQ(message.getNumber(1), 0);
    EXPECT_EQ(message.getInt(1), 0);
    EXPECT_EQ(message.getUInt(1), 0u);
    EXPECT_FALSE(message.getBoolean(1));
    EXPECT_EQ(message.getByteArray(1), std::nullopt);
    EXPECT_EQ(message.getObject(1), std::nullopt);
    EXPECT_NE(errorText([&] { (void)message.getString(1); }), "no error");
    EXPECT_NE(errorText([&] { (void)Message("empty").getString(0); }), "no error");
}

TEST(RealtimeMessage, AddRefusesMissingValuesAndKeepsWhatCameBefore) {
    Message message("x");
    // The arguments are added from left to right, so 1 and "two" are already stored when the null
    // is refused, and 4 is not reached.
    EXPECT_EQ(errorText([&] { message.add(1, "two", nullptr, 4); }), "object is not yet supported");
    EXPECT_EQ(message, Message("x", 1, "two"));

    // A null text pointer must be caught before it is made into a string, since building a
    // std::string from a null pointer is undefined.
    const char* missingText = nullptr;
    EXPECT_EQ(errorText([&] { message.add(missingText); }), "object is not yet supported");
    EXPECT_EQ(errorText([&] { message.add(std::optional<int>{}); }), "object is not yet supported");
    EXPECT_EQ(errorText([&] { Message("y", true, std::optional<std::string>{}); }),
              "object is not yet supported");
    message.add(std::optional<std::string>{"three"});
    EXPECT_EQ(message.length(), 3u);
    EXPECT_EQ(message.getString(2), "three");
}

// Changing the type leaves the values alone. Despite its name, clone is used here as a visitor: it
// hands each value, in index order, to the function given.
TEST(RealtimeMessage, TypeLengthAndVisitingInOrder) {
    Message message("first", 5, "a");
    message.setType("second");
    message.add(false);
    EXPECT_EQ(message.type(), "second");
    EXPECT_EQ(message.length(), 3u);

    std::vector<MessageValue> visited;
    message.clone([&](const MessageValue& value) { visited.push_back(value); });
    EXPECT_EQ(visited, (std::vector<MessageValue>{5, "a", false}));
}

TEST(RealtimeMessage, DumpListsEveryValueWithItsClass) {
    const Message message("t", "abc", true, MessageBytes{1, 2, 3}, 300, -1, 3000000000LL, 1.5, 0.1);
    EXPECT_EQ(message.toString(),
              "[velloro.Message]\n"
              "type:\t\tt\n"
              "length:\t\t8\n"
              "content:\tId\tType\t\tValue\n"
              "\t\t\t---------------------\n"
              "\t\t\t0\tString\t\tabc\n"
              "\t\t\t1\tBoolean\t\ttrue\n"
              "\t\t\t2\tByteArray\tLength:3\n"
              "\t\t\t3\tint\t\t\t300\n"
              "\t\t\t4\tint\t\t\t-1\n"
              "\t\t\t5\tuint\t\t3000000000\n"
              "\t\t\t6\tFloat\t\t1.5\n"
              "\t\t\t7\tDouble\t\t0.1\n");
    EXPECT_EQ(Message("ping").toString(),
              "[velloro.Message]\ntype:\t\tping\nlength:\t\t0\n"
              "content:\tId\tType\t\tValue\n\t\t\t---------------------\n");
}

// ED A0 80 would encode a surrogate, which UTF-8 forbids, so each of its three bytes becomes its
// own U+FFFD. A lone C3 is a sequence cut short and gives one.
TEST(RealtimeMessage, TextFromMalformedUtf8) {
    struct Case {
        MessageBytes bytes;
        std::string text;
        bool malformed;
    };
    const Case cases[] = {
        {{0x61, 0xC3, 0xA9}, "a\xC3\xA9", false},
        {{0xF0, 0x9F, 0x98, 0x80}, "\xF0\x9F\x98\x80", false},
        {{0xFF}, "\xEF\xBF\xBD", true},
        {{0xED, 0xA0, 0x80}, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", true},
        {{0xC3}, "\xEF\xBF\xBD", true},
    };
    for (const Case& c : cases) {
        // Starts at false for each case, so that a flag raised by an earlier case cannot leak into
        // the next.
        bool malformed = false;
        EXPECT_EQ(velloro::textFromUtf8(c.bytes, &malformed), c.text);
        EXPECT_EQ(malformed, c.malformed);
    }
}

}  // namespace
