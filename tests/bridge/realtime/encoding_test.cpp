/*
 * Checks the exact bytes that BinarySerializer writes, first for single values and then for whole
 * messages. Expected bytes are written as hex text and mostly compared as hex text, so a failure
 * prints both sides readably. The cases lie at the limits where one form gives way to the next,
 * because the form depends on the value and not on the C++ type that held it. The append functions
 * share one output buffer and must only add to its end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "WireBytes.h"
#include "bridge/Message.h"
#include "bridge/utils/BinarySerializer.h"

namespace {

using realtime_test::hex;
using realtime_test::hexOf;
using velloro::BinarySerializer;
using velloro::Message;
using velloro::MessageBytes;
using velloro::MessageValue;

// The label names the case in a failure; the bytes are the complete encoding, tag included.
struct EncodingCase {
    const char* label;
    MessageValue value;
    const char* bytes;
};

// Whole numbers up to 63 fit in the tag byte, larger ones drop their leading zero bytes, and
// negative ones keep all four. From 2^31 to 2^32 - 1 the tag changes to unsigned: int min and 2^31
// share the bytes 80 00 00 00, and only 07 or 0B tells them apart. Beyond that range and for
// fractions, a float is used when it holds the number exactly, as with 2^53, and a double
// otherwise, as with 0.1. Negative zero equals 0 and is written as 80, so its sign is lost.
TEST(RealtimeEncoding, EachValueTakesTheShortestFormOfItsClass) {
    const double infinity = std::numeric_limits<double>::infinity();
    const EncodingCase cases[] = {
        {"0", 0, "80"},
        {"63", 63, "BF"},
        {"64", 64, "04 40"},
        {"255", 255, "04 FF"},
        {"256", 256, "05 01 00"},
        {"65535", 65535, "05 FF FF"},
        {"65536", 65536, "06 01 00 00"},
        {"16777215", 16777215, "06 FF FF FF"},
        {"16777216", 16777216, "07 01 00 00 00"},
        {"-1", -1, "07 FF FF FF FF"},
        {"int max", 2147483647, "07 7F FF FF FF"},
        {"int min", -2147483648LL, "07 80 00 00 00"},
        {"2^31", 2147483648LL, "0B 80 00 00 00"},
        {"uint max", 4294967295LL, "0B FF FF FF FF"},
        {"2^32", 4294967296LL, "02 4F 80 00 00"},
        {"2^53", 9007199254740992LL, "02 5A 00 00 00"},
        {"1.5", 1.5, "02 3F C0 00 00"},
        {"-63.5", -63.5, "02 C2 7E 00 00"},
        {"+infinity", infinity, "02 7F 80 00 00"},
        {"-infinity", -infinity, "02 FF 80 00 00"},
        {"float max", static_cast<double>(std::numeric_limits<float>::max()), "02 7F 7F FF FF"},
        {"beyond float", 3.5e38, "03 47 F0 74 F8 C4 D3 CD 7B"},
        {"1e300", 1e300, "03 7E 37 E4 3C 88 00 75 9C"},
        {"0.1", 0.1, "03 3F B9 99 99 99 99 99 9A"},
        {"negative zero", -0.0, "80"},
        {"true", true, "01"},
        {"false", false, "00"},
        {"empty text", "", "C0"},
        {"short text", "hand", "C4 68 61 6E 64"},
        {"e acute", "\xC3\xA9", "C2 C3 A9"},
        {"empty bytes", MessageBytes{}, "40"},
        {"short bytes", MessageBytes{1, 2, 255}, "43 01 02 FF"},
    };
    for (const EncodingCase& c : cases) {
        // Passing the expected text through hex and hexOf gives both sides the same spacing and
        // letter case.
        EXPECT_EQ(hexOf(BinarySerializer::Serialize(c.value)), hexOf(hex(c.bytes))) << c.label;
    }
}

// NaN compares unequal to itself, so a comparison cannot show that it survives as a float. It
// takes the wide form: one tag byte and eight bytes of number. Only the tag and the size are
// checked, not the NaN's own bits.
TEST(RealtimeEncoding, NaNIsWrittenAsBinary64) {
    const MessageBytes bytes = BinarySerializer::Serialize(std::nan(""));
    ASSERT_EQ(bytes.size(), 9u);
    EXPECT_EQ(bytes[0], 0x03);
}

// A length up to 63 sits in the tag: C0 + 63 gives FF for text, 40 + 63 gives 7F for bytes. From
// 64 on, the tag tells how many length bytes follow, high byte first: 300 is 01 2C, so text opens
// with 0D and a byte array with 11.
TEST(RealtimeEncoding, LongTextsAndByteArraysCarryTheirLengthBytes) {
    struct Case {
        std::size_t size;
        const char* textHead;
        const char* bytesHead;
    };
    const Case cases[] = {
        {63, "FF", "7F"},
        {64, "0C 40", "10 40"},
        {255, "0C FF", "10 FF"},
        {300, "0D 01 2C", "11 01 2C"},
        {65536, "0E 01 00 00", "12 01 00 00"},
    };
    for (const Case& c : cases) {
        const MessageBytes text = BinarySerializer::Serialize(std::string(c.size, 'x'));
        const MessageBytes bytes = BinarySerializer::Serialize(MessageBytes(c.size, 7));
        const MessageBytes textHead = hex(c.textHead);
        const MessageBytes bytesHead = hex(c.bytesHead);
        // The size check comes first and stops the test on failure, so the comparisons below
        // cannot run past the end of a short result.
        ASSERT_EQ(text.size(), textHead.size() + c.size) << c.size;
        ASSERT_EQ(bytes.size(), bytesHead.size() + c.size) << c.size;
        EXPECT_TRUE(std::equal(textHead.begin(), textHead.end(), text.begin())) << c.size;
        EXPECT_TRUE(std::equal(bytesHead.begin(), bytesHead.end(), bytes.begin())) << c.size;
        EXPECT_EQ(text.back(), 'x');
        EXPECT_EQ(bytes.back(), 7);
    }
}

// The count is written like any other number, so 64 values need 04 40 where up to 63 need a single
// byte. The type follows as ordinary text.
TEST(RealtimeEncoding, WholeMessagesAreCountTypeAndValues) {
    EXPECT_EQ(hexOf(BinarySerializer::SerializeMessage(Message("hand", "102"))),
              "81 C4 68 61 6E 64 C3 31 30 32");
    EXPECT_EQ(hexOf(BinarySerializer::SerializeMessage(
                  Message("t", 300, -1, true, 1.5, 0.1, 3000000000LL))),
              "86 C1 74 05 01 2C 07 FF FF FF FF 01 02 3F C0 00 00 "
              "03 3F B9 99 99 99 99 99 9A 0B B2 D0 5E 00");
    EXPECT_EQ(hexOf(BinarySerializer::SerializeMessage(Message("ping"))), "80 C4 70 69 6E 67");

    Message many("m");
    for (int i = 0; i < 64; ++i) {
        many.add(i);
    }
    const MessageBytes encoded = BinarySerializer::SerializeMessage(many);
    EXPECT_EQ(hexOf({encoded.begin(), encoded.begin() + 4}), "04 40 C1 6D");
}

// The buffer starts with AA, which must stay in front: 81 C1 78 81 is the message "x" with the
// value 1, and 00 is the single false.
TEST(RealtimeEncoding, AppendingKeepsWhatTheBufferHeld) {
    MessageBytes out = hex("AA");
    BinarySerializer::appendMessage(out, Message("x", 1));
    BinarySerializer::appendValue(out, MessageValue(false));
    EXPECT_EQ(hexOf(out), "AA 81 C1 78 81 00");
}

// A null pointer and an empty optional are refused with an exception, while a filled optional is
// written as the value inside it: 5 gives 85.
TEST(RealtimeEncoding, KindsAMessageCannotCarryAreRefused) {
    try {
        BinarySerializer::Serialize(nullptr);
        FAIL() << "a missing value was encoded";
    } catch (const std::exception& error) {
        EXPECT_STREQ(error.what(), "object is not yet supported");
    }
    EXPECT_THROW(BinarySerializer::Serialize(std::optional<int>{}), std::exception);
    EXPECT_EQ(hexOf(BinarySerializer::Serialize(std::optional<int>{5})), "85");
}

}  // namespace
