/*
 * Checks that the memory a decoder asks for follows the bytes that arrived, not the lengths or
 * counts that a stream announces. An AllocationProbe lives in an inner block around the decoding
 * calls only, and its largest request is read before the block ends. The decoder is left in the
 * middle of a message each time, so nothing may reach the listener.
 */
#include <gtest/gtest.h>

#include "AllocationProbe.h"
#include "WireBytes.h"
#include "bridge/utils/BinarySerializer.h"

namespace {

using realtime_test::concat;
using realtime_test::hex;
using velloro::BinarySerializer;
using velloro::Message;
using velloro::MessageBytes;
using velloro::MessageEvent;

constexpr std::size_t ARRIVING = 1000;
// At 16384 bytes this leaves ample room for a buffer that grows with 1000 arriving bytes, and is
// far below the announced 2^32 - 1.
constexpr std::size_t SMALL_ALLOCATION = 16 * 1024;

TEST(RealtimeHostileLengths, AnnouncedLengthsAreNotSetAsideInAdvance) {
    struct Case {
        const char* label;
        const char* head;
    };
    // Each announces a value of 2^32 - 1 bytes after the count and the type.
    const Case cases[] = {
        {"byte array", "81 C1 74 13 FF FF FF FF"},
        {"text", "81 C1 74 0F FF FF FF FF"},
        {"byte array with eight length bytes", "81 C1 74 17 00 00 00 00 FF FF FF FF"},
    };
    for (const Case& c : cases) {
        BinarySerializer decoder;
        int emitted = 0;
        decoder.setMessageListener([&](const MessageEvent&) { ++emitted; });
        const MessageBytes head = hex(c.head);
        // Head and body are built before the probe starts, so their own allocations are not part
        // of the measurement.
        const MessageBytes body(ARRIVING, 0x61);

        std::size_t largest = 0;
        {
            realtime_test::AllocationProbe allocation;
            decoder.AddBytes(head);
            // Half of the body arrives as single bytes and half as one read, so both ways of
            // growing the pending value are measured.
            for (std::size_t i = 0; i < ARRIVING / 2; ++i) {
                decoder.AddByte(body[i]);
            }
            decoder.AddBytes({body.data() + ARRIVING / 2, ARRIVING / 2});
            largest = allocation.largestRequest();
        }
        EXPECT_LT(largest, SMALL_ALLOCATION) << c.label;
        // Only the value's content counts as pending: the 1000 body bytes, without the tag and the
        // length bytes.
        EXPECT_EQ(decoder.pendingValueBytes(), ARRIVING) << c.label;
        EXPECT_TRUE(decoder.midMessage()) << c.label;
        EXPECT_EQ(emitted, 0) << c.label;
    }
}

TEST(RealtimeHostileLengths, AHugeCountHoldsOnlyTheValuesThatArrived) {
    BinarySerializer decoder;
    int emitted = 0;
    decoder.setMessageListener([&](const MessageEvent&) { ++emitted; });
    // The count is 4294967295 and the type is "t"; 1000 values "a" follow.
    MessageBytes stream = hex("0B FF FF FF FF C1 74");
    for (std::size_t i = 0; i < ARRIVING; ++i) {
        stream = concat(stream, hex("C1 61"));
    }
    std::size_t largest = 0;
    {
        realtime_test::AllocationProbe allocation;
        decoder.AddBytes(stream);
        largest = allocation.largestRequest();
    }
    // The values held grow with what arrived, never with the announced count.
    EXPECT_LT(largest, ARRIVING * 2 * sizeof(velloro::MessageValue));
    EXPECT_TRUE(decoder.midMessage());
    EXPECT_EQ(emitted, 0);
}

}  // namespace
