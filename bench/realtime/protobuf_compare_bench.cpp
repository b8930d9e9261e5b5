// The realtime codec beside libprotobuf on an equivalent stream: each game message as an object
// property named by its type whose value is an array of its values, all in one value message
// (protobuf has no framing of its own). The ratio of the items/s of the two is the figure.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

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

messages::ValueObject asProtobuf(const std::vector<Message>& traffic) {
    messages::ValueObject stream;
    stream.set_value_type(messages::OBJ);
    for (const Message& message : traffic) {
        auto* property = stream.add_object_properties();
        property->set_name(message.type());
        auto* array = property->mutable_value();
        array->set_value_type(messages::ARRAY);
        for (std::size_t i = 0; i < message.length(); ++i) {
            auto* element = array->add_array_properties();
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
    }
    return stream;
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
    state.SetItemsProcessed(state.iterations() * MESSAGES);
    state.counters["wire_bytes"] = static_cast<double>(stream.size());
}
BENCHMARK(BM_Compare_RealtimeEncode);

void BM_Compare_ProtobufSerialize(benchmark::State& state) {
    const messages::ValueObject equivalent = asProtobuf(matchTraffic());
    std::string stream;
    for (auto _ : state) {
        stream.clear();
        equivalent.SerializeToString(&stream);
        benchmark::DoNotOptimize(stream.data());
    }
    state.SetItemsProcessed(state.iterations() * MESSAGES);
    state.counters["wire_bytes"] = static_cast<double>(stream.size());
}
BENCHMARK(BM_Compare_ProtobufSerialize);

void BM_Compare_RealtimeDecode(benchmark::State& state) {
    MessageBytes stream;
    for (const Message& message : matchTraffic()) {
        BinarySerializer::appendMessage(stream, message);
    }
    BinarySerializer decoder;
    decoder.setMessageListener([](const velloro::MessageEvent& event) {
        benchmark::DoNotOptimize(event.message.length());
    });
    for (auto _ : state) {
        decoder.AddBytes(stream);
    }
    state.SetItemsProcessed(state.iterations() * MESSAGES);
}
BENCHMARK(BM_Compare_RealtimeDecode);

void BM_Compare_ProtobufParse(benchmark::State& state) {
    const std::string stream = asProtobuf(matchTraffic()).SerializeAsString();
    messages::ValueObject parsed;
    for (auto _ : state) {
        parsed.ParseFromString(stream);
        benchmark::DoNotOptimize(parsed.object_properties_size());
    }
    state.SetItemsProcessed(state.iterations() * MESSAGES);
}
BENCHMARK(BM_Compare_ProtobufParse);

}  // namespace
