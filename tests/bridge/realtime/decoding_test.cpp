/*
 * Feeds hand-written hex and the encoder's own output to the decoding side of BinarySerializer and
 * checks the messages its listener receives. A message on the wire is a count, a type and that
 * many values, each item opening with a tag byte, and the decoder emits the message as soon as the
 * last value is complete. Most tests feed a Receiver byte by byte or in one read and compare what
 * it kept with an expected Message. midMessage() and lastProblem() show the state left behind,
 * which matters because one decoder serves a whole stream: an item read with a wrong length would
 * shift everything after it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "WireBytes.h"
#include "bridge/Message.h"
#include "bridge/MessageEvent.h"
#include "bridge/utils/BinarySerializer.h"

namespace {

using realtime_test::concat;
using realtime_test::hex;
using velloro::BinarySerializer;
using velloro::Message;
using velloro::MessageBytes;
using velloro::MessageEvent;
using velloro::MessageValue;

// A decoder with a listener that keeps every message it receives.
struct Receiver {
    BinarySerializer decoder;
    std::vector<Message> received;

    Receiver() {
        // The listener captures this object's address, so a Receiver has to stay where it was
        // made. A copied listener would go on filling the vector of the first object.
        decoder.setMessageListener([this](const MessageEvent& event) {
            EXPECT_EQ(event.type, MessageEvent::ON_MESSAGE);
            received.push_back(event.message);
        });
    }
    void byteByByte(const MessageBytes& bytes) {
        for (std::uint8_t byte : bytes) {
            decoder.AddByte(byte);
        }
    }
    // Feeds the bytes one by one or in one read; whole messages in one read take a quicker road
    // through the decoder, which must give the same messages.
    void feed(const MessageBytes& bytes, bool allAtOnce) {
        if (allAtOnce) {
            decoder.AddBytes(bytes);
        } else {
            byteByByte(bytes);
        }
    }
};

// Both ways of feeding a decoder, for tables that run each case through both.
constexpr bool FEED_MODES[] = {false, true};

// Traced: 81 is a count of 1, C4 opens a type of four text bytes (68 61 6E 64, "hand"), and C3
// opens a value of three (31 30 32, "102"). With the count satisfied by that one value, the 32 at
// the end must trigger the listener with no further byte to mark the end.
TEST(RealtimeDecoding, AMessageIsEmittedOnItsLastByte) {
    const MessageBytes bytes = hex("81 C4 68 61 6E 64 C3 31 30 32");
    Receiver receiver;
    // Stops one byte short of the end, so an early emission is caught at the exact byte that
    // caused it.
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
        receiver.decoder.AddByte(bytes[i]);
        ASSERT_TRUE(receiver.received.empty()) << "emitted at byte " << i;
    }
    receiver.decoder.AddByte(bytes.back());
    ASSERT_EQ(receiver.received.size(), 1u);
    EXPECT_EQ(receiver.received[0].type(), "hand");
    EXPECT_EQ(receiver.received[0].getString(0), "102");
    EXPECT_FALSE(receiver.decoder.midMessage());
    EXPECT_EQ(receiver.decoder.lastProblem(), "");
}

// The leading 86 announces six values. 05 01 2C is 0x012C = 300, 07 FF FF FF FF is -1, 01 is true,
// 02 and 03 open 1.5 as a float and 0.1 as a double, and 0B B2 D0 5E 00 is 3000000000, which is
// too large for a signed int and so has the unsigned tag.
TEST(RealtimeDecoding, TheWorkedMessageWithEveryNumberClass) {
    Receiver receiver;
    receiver.byteByByte(
        hex("86 C1 74 05 01 2C 07 FF FF FF FF 01 02 3F C0 00 00 "
            "03 3F B9 99 99 99 99 99 9A 0B B2 D0 5E 00"));
    ASSERT_EQ(receiver.received.size(), 1u);
    EXPECT_EQ(receiver.received[0], Message("t", 300, -1, true, 1.5, 0.1, 3000000000LL));
}

// The bytes hold the value alone, tag included; the test puts the count and the type in front.
struct ValueCase {
    const char* label;
    const char* bytes;
    MessageValue expected;
};

// Each case is one value; it travels as the only value of a message of type "v".
TEST(RealtimeDecoding, ValuesByTag) {
    // For ints the tag also gives the number of bytes: 04 is followed by one, 05 by two, 07 by
    // four. Missing high bytes count as zero, so 05 FF 38 is 0xFF38 = 65336 and only the four-byte
    // form can give a negative number.
    const ValueCase cases[] = {
        {"short unsigned", "BF", 63},
        {"int of two bytes, no sign extension", "05 FF 38", 65336},
        {"int of four bytes", "07 FF FF FF FF", -1},
        {"int of one byte", "04 FF", 255},
        {"unsigned int", "0B FF FF FF FF", 4294967295LL},
        {"unsigned int of one byte", "08 05", 5},
        {"float", "02 3F C0 00 00", 1.5},
        {"double", "03 3F B9 99 99 99 99 99 9A", 0.1},
        {"true", "01", true},
        {"false", "00", false},
        {"empty short text", "C0", ""},
        {"short text", "C3 61 62 63", "abc"},
        {"empty long text ends at its length byte", "0C 00", ""},
        {"long text with two length bytes", "0D 00 03 61 62 63", "abc"},
        {"empty short bytes", "40", MessageBytes{}},
        {"empty long bytes", "10 00", MessageBytes{}},
        {"long bytes", "10 03 01 02 03", MessageBytes{1, 2, 3}},
        {"unsigned long reads as 0", "39 01 02", 0},
        {"long of eight bytes reads as 0", "37 01 02 03 04 05 06 07 08", 0},
        // Tags that are never written still classify, with 32 added to their low bits.
        {"0x21 is true", "21", true},
        {"0x20 is false", "20", false},
        {"0x22 is a float", "22 3F C0 00 00", 1.5},
        {"0x23 is a double", "23 3F B9 99 99 99 99 99 9A", 0.1},
        {"0x24 is an int of 33 bytes, kept modulo 2^32",
         "24 FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF "
         "FF 00 00 00 2A",
         42},
    };
    for (const bool allAtOnce : FEED_MODES) {
        for (const ValueCase& c : cases) {
            Receiver receiver;
            // The header 81 C1 76 is a count of 1 and the one-letter type "v", so the message ends
            // exactly where the value under test ends.
            receiver.feed(concat(hex("81 C1 76"), hex(c.bytes)), allAtOnce);
            ASSERT_EQ(receiver.received.size(), 1u) << c.label << " " << allAtOnce;
            EXPECT_EQ(receiver.received[0], Message("v", c.expected))
                << c.label << " " << allAtOnce;
            // A value that took too few or too many bytes would leave the decoder waiting or
            // already inside a next message.
            EXPECT_FALSE(receiver.decoder.midMessage()) << c.label;
        }
    }
}

// The first item is taken as the count, the second as the type whatever its kind, and the rest as
// values. In the last case 31 announces a long of two bytes, 01 02; the value reads as 0, yet both
// bytes must be consumed so that 85 is still seen as a separate 5.
TEST(RealtimeDecoding, CountTypeAndValuesAreTakenInTurn) {
    struct Case {
        const char* label;
        const char* bytes;
        Message expected;
    };
    const Case cases[] = {
        {"a count of 0 ends at the type", "80 C4 70 69 6E 67", Message("ping")},
        {"an empty type is still the type", "82 C0 C1 61 01", Message("", "a", true)},
        {"a type that is no text becomes its text form", "81 85 C1 61", Message("5", "a")},
        {"a long value keeps the stream in step", "82 C1 6C 31 01 02 85", Message("l", 0, 5)},
    };
    for (const bool allAtOnce : FEED_MODES) {
        for (const Case& c : cases) {
            Receiver receiver;
            receiver.feed(hex(c.bytes), allAtOnce);
            ASSERT_EQ(receiver.received.size(), 1u) << c.label << " " << allAtOnce;
            EXPECT_EQ(receiver.received[0], c.expected) << c.label << " " << allAtOnce;
        }
    }
}

// The values sit on both sides of the points where the encoding changes form, such as 63 and 64,
// or 4294967295 and 4294967296. The last of these travels as a float and must still compare equal
// after decoding, since 2^32 is exact in that format.
TEST(RealtimeDecoding, TheValuesOfEveryKindSurviveTheRoundTrip) {
    const std::vector<MessageValue> values = {
        0,
        63,
        64,
        -1,
        2147483647,
        -2147483648LL,
        4294967295LL,
        4294967296LL,
        1.5,
        0.1,
        1e300,
        -0.25,
        true,
        false,
        "",
        std::string(70, 'y'),
        "\xC3\xA9",
        MessageBytes{},
        MessageBytes(300, 9),
        std::numeric_limits<double>::infinity(),
    };
    for (const MessageValue& value : values) {
        Receiver receiver;
        receiver.byteByByte(BinarySerializer::SerializeMessage(Message("r", value)));
        ASSERT_EQ(receiver.received.size(), 1u);
        EXPECT_EQ(receiver.received[0], Message("r", value)) << receiver.received[0].getString(0);
    }
    Receiver receiver;
    // NaN differs from itself, so comparing whole messages would fail even for a correct decoder;
    // it is checked apart with isnan.
    receiver.byteByByte(BinarySerializer::SerializeMessage(Message("nan", std::nan(""))));
    ASSERT_EQ(receiver.received.size(), 1u);
    EXPECT_TRUE(std::isnan(receiver.received[0].getNumber(0)));
}

// A stream of game-like messages, every kind and length form among them.
std::vector<Message> sampleMessages() {
    std::vector<Message> messages = {
        Message("velloro.joinresult", true),
        Message("gameFound", "room-7f3a"),
        Message("hand", "102"),
        Message("levelScore", "950 < 7"),
        Message("ping"),
        Message("", "empty type", 1),
        Message("mixed", 300, -1, true, 1.5, 0.1, 3000000000LL, MessageBytes{0, 255}),
        Message("long", std::string(300, 'z'), MessageBytes(70000, 1)),
        Message("foto", "https://example.invalid/p/\xC3\xA9.png"),
    };
    // Seventy values push the count past 63, so it no longer fits in the tag byte and needs a byte
    // of its own. The values run from 0 to 69000 and so use the short form as well as ints of two
    // and three bytes.
    Message many("many");
    for (int i = 0; i < 70; ++i) {
        many.add(i * 1000);
    }
    messages.push_back(many);
    return messages;
}

// Joins the messages with nothing between them: the wire has no separator, and each message ends
// where its count says.
MessageBytes encodeAll(const std::vector<Message>& messages) {
    MessageBytes stream;
    for (const Message& message : messages) {
        BinarySerializer::appendMessage(stream, message);
    }
    return stream;
}

// The same stream goes in as one read, as single bytes and as random pieces, and must give the
// same messages in the same order. State kept between reads therefore has to survive a cut at any
// point, including inside a tag's length bytes or a multi-byte number.
TEST(RealtimeDecoding, ReadBoundariesNeverMatter) {
    const std::vector<Message> expected = sampleMessages();
    const MessageBytes stream = encodeAll(expected);

    Receiver whole;
    whole.decoder.AddBytes(stream);
    EXPECT_EQ(whole.received, expected);

    Receiver single;
    single.byteByByte(stream);
    EXPECT_EQ(single.received, expected);

    // The fixed seed repeats the same cuts on each run with the same standard library, so a
    // failing round can be reproduced.
    std::mt19937 random(20240611);
    for (int round = 0; round < 20; ++round) {
        // The first ten rounds use pieces of 1 to 7 bytes, which cut inside small items. The other
        // ten go up to 5000 bytes, so that one read can hold several whole messages and the start
        // of another.
        std::uniform_int_distribution<std::size_t> chunkSize(1, round < 10 ? 7 : 5000);
        Receiver chunked;
        std::size_t offset = 0;
        while (offset < stream.size()) {
            const std::size_t size = std::min(chunkSize(random), stream.size() - offset);
            chunked.decoder.AddBytes({stream.data() + offset, size});
            offset += size;
        }
        EXPECT_EQ(chunked.received, expected) << "round " << round;
        EXPECT_FALSE(chunked.decoder.midMessage());
    }
}

// The decoder must finish with a message before it calls the listener; otherwise an exception
// would leave old values behind to be mixed into the next message. The listener stores the message
// before raising, so failed deliveries are counted too.
TEST(RealtimeDecoding, AListenerThatRaisesLeavesTheDecoderClean) {
    BinarySerializer decoder;
    std::vector<Message> received;
    bool raise = true;
    decoder.setMessageListener([&](const MessageEvent& event) {
        received.push_back(event.message);
        if (raise) {
            throw std::runtime_error("handler failed");
        }
    });
    const MessageBytes first = BinarySerializer::SerializeMessage(Message("hand", "100"));
    const MessageBytes second = BinarySerializer::SerializeMessage(Message("name", "Ana"));

    for (std::size_t i = 0; i + 1 < first.size(); ++i) {
        decoder.AddByte(first[i]);
    }
    EXPECT_THROW(decoder.AddByte(first.back()), std::runtime_error);
    EXPECT_FALSE(decoder.midMessage());

    // Fed together, the bytes after the failing message stay with the caller.
    EXPECT_THROW(decoder.AddBytes(concat(first, second)), std::runtime_error);
    EXPECT_FALSE(decoder.midMessage());

    raise = false;
    decoder.AddBytes(second);
    // Three deliveries: "hand" from the single bytes, "hand" again from the joined read, and
    // "name" once. A fourth would mean that the joined read had gone on past the failing message.
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(received[2], Message("name", "Ana"));
}

// A caller that keeps what the decoder did not take learns how far a read was fed: all of it,
// or up to the byte that completed the message whose listener raised.
TEST(RealtimeDecoding, AddBytesTellsHowManyBytesItFed) {
    // The small message has 10 bytes: 1 for the count, 5 for the type and 4 for "100". The large
    // one has 209: 1 for the count, 5 for the type, 2 + 200 for the text and 1 for the 7.
    const MessageBytes small = BinarySerializer::SerializeMessage(Message("hand", "100"));
    const MessageBytes large =
        BinarySerializer::SerializeMessage(Message("chat", std::string(200, 'a'), 7));
    struct Case {
        const char* name;
        MessageBytes earlier;  // fed first, raising nothing
        MessageBytes read;
        std::string raiseOn;  // the type whose listener raises; none raises when empty
        std::size_t fed;
    };
    // The cut at 50 falls inside the long text: 8 bytes go to the count, the type and the text's
    // head, and 42 of its 200 letters follow.
    const MessageBytes largeHead(large.begin(), large.begin() + 50);
    const MessageBytes largeTail(large.begin() + 50, large.end());
    // Expected counts cover only the read under test. When the message was begun earlier, the
    // answer is 209 - 50 = 159, not 209, and the 10 bytes of the small message behind it stay
    // unfed.
    const Case cases[] = {
        {"everything", {}, concat(small, large), "", small.size() + large.size()},
        {"up to a whole message that raises",
         {},
         concat(concat(small, large), small),
         "chat",
         small.size() + large.size()},
        {"the first message raises", {}, concat(small, large), "hand", small.size()},
        {"a message begun in an earlier read", largeHead, concat(largeTail, small), "chat",
         largeTail.size()},
        {"a message cut by the read", {}, concat(small, largeHead), "", small.size() + 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BinarySerializer decoder;
        decoder.setMessageListener([&](const MessageEvent& event) {
            // No message here has an empty type, so an empty raiseOn matches nothing.
            if (event.message.type() == c.raiseOn) {
                throw std::runtime_error("handler failed");
            }
        });
        std::size_t fed = 0;
        decoder.AddBytes(c.earlier, fed);
        EXPECT_EQ(fed, c.earlier.size());
        // Reset, so that the count checked below can only come from the second call, even when
        // that call ends in an exception.
        fed = 0;
        if (c.raiseOn.empty()) {
            decoder.AddBytes(c.read, fed);
        } else {
            EXPECT_THROW(decoder.AddBytes(c.read, fed), std::runtime_error);
        }
        EXPECT_EQ(fed, c.fed);
    }
}

// Replacing the listener must not destroy the function that is still running, because its later
// lines still use what it captured. The new listener takes over from the next message, even when
// that message came in the same read.
TEST(RealtimeDecoding, AListenerMayReplaceItselfWhileRunning) {
    BinarySerializer decoder;
    std::vector<std::string> seen;
    decoder.setMessageListener([&](const MessageEvent& event) {
        seen.push_back("first:" + event.message.type());
        decoder.setMessageListener(
            [&](const MessageEvent& later) { seen.push_back("second:" + later.message.type()); });
        seen.push_back("still running");
    });
    decoder.AddBytes(encodeAll({Message("a"), Message("b")}));
    EXPECT_EQ(seen, (std::vector<std::string>{"first:a", "still running", "second:b"}));
}

// A malformed item gets a substitute value and a note in lastProblem(), and decoding goes on,
// because the item's length is still known from its tag.
TEST(RealtimeDecoding, MalformedItemsAreNotedAndTheStreamGoesOn) {
    struct Case {
        const char* label;
        const char* bytes;
        Message expected;
    };
    // Each byte that fits no valid UTF-8 sequence becomes one U+FFFD, written EF BF BD: in FF 61
    // 80 the "a" in the middle survives. The count of 1.5 in the last case ends the message after
    // one value.
    const Case cases[] = {
        {"text that is no UTF-8", "81 C1 74 C3 FF 61 80",
         Message("t",
                 "\xEF\xBF\xBD"
                 "a"
                 "\xEF\xBF\xBD")},
        {"an overlong form", "81 C1 74 C2 C0 80", Message("t", "\xEF\xBF\xBD\xEF\xBF\xBD")},
        {"a tag that is never written", "81 C1 74 20", Message("t", false)},
        {"a long value", "81 C1 74 3A 01 02 03", Message("t", 0)},
        {"a count that is no whole number", "02 3F C0 00 00 C1 74 85", Message("t", 5)},
    };
    for (const bool allAtOnce : FEED_MODES) {
        for (const Case& c : cases) {
            Receiver receiver;
            receiver.feed(hex(c.bytes), allAtOnce);
            ASSERT_EQ(receiver.received.size(), 1u) << c.label << " " << allAtOnce;
            EXPECT_EQ(receiver.received[0], c.expected) << c.label << " " << allAtOnce;
            EXPECT_NE(receiver.decoder.lastProblem(), "") << c.label << " " << allAtOnce;

            // A second, well-formed message on the same decoder shows that the malformed one was
            // consumed to its exact end.
            receiver.feed(BinarySerializer::SerializeMessage(Message("next", 1)), allAtOnce);
            ASSERT_EQ(receiver.received.size(), 2u) << c.label;
            EXPECT_EQ(receiver.received[1], Message("next", 1)) << c.label;
        }
    }
}

// The count 07 FF FF FF FF is -1. The values 1, 2 and 3 arrive after the type, yet the number of
// values held cannot equal a negative count, so nothing is emitted and the decoder stays inside
// the message.
TEST(RealtimeDecoding, ANegativeCountIsNeverReached) {
    for (const bool allAtOnce : FEED_MODES) {
        Receiver receiver;
        receiver.feed(hex("07 FF FF FF FF C1 74 81 82 83"), allAtOnce);
        EXPECT_TRUE(receiver.received.empty());
        EXPECT_TRUE(receiver.decoder.midMessage());
        EXPECT_NE(receiver.decoder.lastProblem(), "");
    }
}

}  // namespace
