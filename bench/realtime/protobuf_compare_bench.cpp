// Measures: the realtime codec beside libprotobuf on the same match traffic: the same 3000 game
// messages, each codec reading its own encoding of them, so the figures to compare are messages
// per second (items_per_second); bytes per second are each stream's own and differ in size.
// Protobuf has no framing of its own, so each game message is one value message (its type as the
// text, its values as array entries) behind a varint length, the usual delimited stream. The
// realtime decoder hands each message to its listener as a new message; libprotobuf is measured
// both ways: into a new message each time (the same as the realtime decoder) and into one message
// used again (its fastest use, where the nested messages' memory stays from one parse to the
// next).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>

#include "bridge/Message.h"
#include "bridge/MessageEvent.h"
#include "bridge/generated/messages/values.pb.h"
#include "bridge/utils/BinarySerializer.h"

namespace {

using velloro::BinarySerializer;
using velloro::Message;
using velloro::MessageBytes;
namespace messages = velloro::messages;

constexpr int MESSAGES = 3000;

std::vector<Message> matchTraffic() {
    std::vector<Message> traffic;
    for (int i = 0; i < MESSAGES; ++i) {
        switch (i % 3) {
            case 0:
                traffic.emplace_back("hand", std::to_string(100 + i % 5));
                break;
            case 1:
                traffic.emplace_back("levelScore", 950 + i, 7 + i % 50);
                break;
            default:
                traffic.emplace_back("name", "Player " + std::to_string(i));
                break;
        }
    }
    return traffic;
}

// One game message as a value message: the type as its text, each value an array entry.
messages::ValueObject asProtobuf(const Message& message) {
    messages::ValueObject object;
    object.set_value_type(messages::ARRAY);
    object.set_string(message.type());
    for (std::size_t i = 0; i < message.length(); ++i) {
        auto* element = object.add_array_properties();
        element->set_index(static_cast<int>(i));
        auto* value = element->mutable_value();
        if (const double* number = message.values()[i].number()) {
            value->set_value_type(messages::INT);
            value->set_int32(static_cast<int>(*number));
        } else {
            value->set_value_type(messages::STRING);
            value->set_string(*message.values()[i].text());
        }
    }
    return object;
}

// The traffic as a delimited protobuf stream: a varint length before each message.
std::string protobufStream(const std::vector<Message>& traffic) {
    std::string stream;
    for (const Message& message : traffic) {
        const std::string encoded = asProtobuf(message).SerializeAsString();
        std::size_t length = encoded.size();
        while (length >= 0x80) {
            stream.push_back(static_cast<char>(0x80 | (length & 0x7F)));
            length >>= 7;
        }
        stream.push_back(static_cast<char>(length));
        stream += encoded;
    }
    return stream;
}

MessageBytes realtimeStream(const std::vector<Message>& traffic) {
    MessageBytes stream;
    for (const Message& message : traffic) {
        BinarySerializer::appendMessage(stream, message);
    }
    return stream;
}

void reportStream(benchmark::State& state, std::size_t streamBytes) {
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(streamBytes));
    state.SetItemsProcessed(state.iterations() * MESSAGES);
    state.counters["stream_bytes"] = static_cast<double>(streamBytes);
}

void BM_Compare_RealtimeEncode(benchmark::State& state) {
    const auto traffic = matchTraffic();
    MessageBytes stream;
    for (auto _ : state) {
        stream.clear();
        for (const Message& message : traffic) {
            BinarySerializer::appendMessage(stream, message);
        }
        benchmark::DoNotOptimize(stream.data());
    }
    reportStream(state, stream.size());
}
BENCHMARK(BM_Compare_RealtimeEncode);

// Each message serialised on its own behind its length, as a delimited stream is written.
void BM_Compare_ProtobufSerialize(benchmark::State& state) {
    std::vector<messages::ValueObject> equivalents;
    for (const Message& message : matchTraffic()) {
        equivalents.push_back(asProtobuf(message));
    }
    std::string stream;
    for (auto _ : state) {
        stream.clear();
        {
            google::protobuf::io::StringOutputStream raw(&stream);
            google::protobuf::io::CodedOutputStream coded(&raw);
            for (const messages::ValueObject& message : equivalents) {
                coded.WriteVarint32(static_cast<std::uint32_t>(message.ByteSizeLong()));
                message.SerializeWithCachedSizes(&coded);
            }
        }
        benchmark::DoNotOptimize(stream.data());
    }
    reportStream(state, stream.size());
}
BENCHMARK(BM_Compare_ProtobufSerialize);

void BM_Compare_RealtimeDecode(benchmark::State& state) {
    const MessageBytes stream = realtimeStream(matchTraffic());
    BinarySerializer decoder;
    std::int64_t received = 0;
    decoder.setMessageListener([&received](const velloro::MessageEvent& event) {
        benchmark::DoNotOptimize(event.message.length());
        ++received;
    });
    for (auto _ : state) {
        decoder.AddBytes(stream);
    }
    reportStream(state, stream.size());
    state.counters["received"] = static_cast<double>(received);
}
BENCHMARK(BM_Compare_RealtimeDecode);

// The same stream fed a byte at a time, as the client's room connection did before it fed
// whole reads: what the byte-wise decoder costs beside the whole-read one.
void BM_Compare_RealtimeDecodeByteAtATime(benchmark::State& state) {
    const MessageBytes stream = realtimeStream(matchTraffic());
    BinarySerializer decoder;
    std::int64_t received = 0;
    decoder.setMessageListener([&received](const velloro::MessageEvent& event) {
        benchmark::DoNotOptimize(event.message.length());
        ++received;
    });
    for (auto _ : state) {
        for (const std::uint8_t byte : stream) {
            decoder.AddByte(byte);
        }
    }
    reportStream(state, stream.size());
    state.counters["received"] = static_cast<double>(received);
}
BENCHMARK(BM_Compare_RealtimeDecodeByteAtATime);

// Reads each length, then parses that many bytes into a fresh message, as a listener would get
// it.
void BM_Compare_ProtobufParse(benchmark::State& state) {
    const std::string stream = protobufStream(matchTraffic());
    std::int64_t received = 0;
    for (auto _ : state) {
        google::protobuf::io::CodedInputStream input(
            reinterpret_cast<const std::uint8_t*>(stream.data()), static_cast<int>(stream.size()));
        std::uint32_t length = 0;
        while (input.ReadVarint32(&length)) {
            const auto limit = input.PushLimit(static_cast<int>(length));
            messages::ValueObject parsed;
            if (!parsed.ParseFromCodedStream(&input)) {
                state.SkipWithError("the protobuf stream does not parse");
                return;
            }
            input.PopLimit(limit);
            benchmark::DoNotOptimize(parsed.array_properties_size());
            ++received;
        }
    }
    reportStream(state, stream.size());
    state.counters["received"] = static_cast<double>(received);
}
BENCHMARK(BM_Compare_ProtobufParse);

// The same, parsing every message into one message used again.
void BM_Compare_ProtobufParseReused(benchmark::State& state) {
    const std::string stream = protobufStream(matchTraffic());
    std::int64_t received = 0;
    messages::ValueObject parsed;
    for (auto _ : state) {
        google::protobuf::io::CodedInputStream input(
            reinterpret_cast<const std::uint8_t*>(stream.data()), static_cast<int>(stream.size()));
        std::uint32_t length = 0;
        while (input.ReadVarint32(&length)) {
            const auto limit = input.PushLimit(static_cast<int>(length));
            if (!parsed.ParseFromCodedStream(&input)) {
                state.SkipWithError("the protobuf stream does not parse");
                return;
            }
            input.PopLimit(limit);
            benchmark::DoNotOptimize(parsed.array_properties_size());
            ++received;
        }
    }
    reportStream(state, stream.size());
    state.counters["received"] = static_cast<double>(received);
}
BENCHMARK(BM_Compare_ProtobufParseReused);

}  // namespace
