// Measures: the realtime codec alone on the traffic of a match: encoding it, decoding it in reads
// of one byte, of a network packet and of the whole stream (bytes/s and messages/s), and a
// photo-sized byte array arriving in packet-sized reads.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bridge/Message.h"
#include "bridge/MessageEvent.h"
#include "bridge/utils/BinarySerializer.h"

namespace {

using velloro::BinarySerializer;
using velloro::Message;
using velloro::MessageBytes;
using velloro::MessageEvent;

// The traffic of a match: hands, score updates and names, in turn.
std::vector<Message> gameMessages(int count) {
    std::vector<Message> messages;
    messages.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        switch (i % 3) {
            case 0:
                messages.emplace_back("hand", std::to_string(100 + i % 5));
                break;
            case 1:
                messages.emplace_back("levelScore", 950 + i, 7 + i % 50);
                break;
            default:
                messages.emplace_back("name", "Player " + std::to_string(i));
                break;
        }
    }
    return messages;
}

MessageBytes encodeAll(const std::vector<Message>& messages) {
    MessageBytes stream;
    for (const Message& message : messages) {
        BinarySerializer::appendMessage(stream, message);
    }
    return stream;
}

constexpr int MESSAGES = 3000;

// Measures: encoding the match's messages one after another into one stream.
void BM_EncodeGameMessages(benchmark::State& state) {
    const std::vector<Message> messages = gameMessages(MESSAGES);
    MessageBytes stream;
    for (auto _ : state) {
        stream.clear();
        for (const Message& message : messages) {
            BinarySerializer::appendMessage(stream, message);
        }
        benchmark::DoNotOptimize(stream.data());
    }
    state.SetItemsProcessed(state.iterations() * MESSAGES);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(stream.size()));
}
BENCHMARK(BM_EncodeGameMessages);

// Decodes the stream in reads of state.range(0) bytes; 1 feeds byte by byte through AddByte.
void BM_DecodeGameMessages(benchmark::State& state) {
    const MessageBytes stream = encodeAll(gameMessages(MESSAGES));
    const auto readSize = static_cast<std::size_t>(state.range(0));
    BinarySerializer decoder;
    std::int64_t received = 0;
    decoder.setMessageListener([&](const MessageEvent& event) {
        benchmark::DoNotOptimize(event.message.length());
        ++received;
    });
    for (auto _ : state) {
        if (readSize == 1) {
            for (std::uint8_t byte : stream) {
                decoder.AddByte(byte);
            }
            continue;
        }
        for (std::size_t offset = 0; offset < stream.size(); offset += readSize) {
            decoder.AddBytes({stream.data() + offset, std::min(readSize, stream.size() - offset)});
        }
    }
    state.SetItemsProcessed(received);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(stream.size()));
}
BENCHMARK(BM_DecodeGameMessages)->Arg(1)->Arg(1460)->Arg(1 << 20);

// A photo-sized byte array arriving in socket-sized reads.
void BM_DecodeLargeByteArray(benchmark::State& state) {
    const MessageBytes stream =
        BinarySerializer::SerializeMessage(Message("foto", MessageBytes(256 * 1024, 0x5A)));
    BinarySerializer decoder;
    decoder.setMessageListener(
        [](const MessageEvent& event) { benchmark::DoNotOptimize(event.message.length()); });
    constexpr std::size_t readSize = 1460;
    for (auto _ : state) {
        for (std::size_t offset = 0; offset < stream.size(); offset += readSize) {
            decoder.AddBytes({stream.data() + offset, std::min(readSize, stream.size() - offset)});
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(stream.size()));
}
BENCHMARK(BM_DecodeLargeByteArray);

}  // namespace

BENCHMARK_MAIN();
