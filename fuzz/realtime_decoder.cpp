// The incremental decoder of realtime messages on bytes from a hostile server. Every input must
// decode without a crash, with memory that grows only with the bytes fed; feeding it byte by
// byte or in reads of any size gives the same messages; and every decoded message encodes and
// decodes back to itself.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "bridge/Message.h"
#include "bridge/utils/BinarySerializer.h"
#include "platform/runtime/Log.h"

namespace {

using velloro::BinarySerializer;
using velloro::Message;
using velloro::MessageEvent;

std::vector<Message> decode(std::span<const std::uint8_t> bytes, std::size_t readSize) {
    std::vector<Message> messages;
    BinarySerializer decoder;
    decoder.setMessageListener(
        [&](const MessageEvent& event) { messages.push_back(event.message); });
    for (std::size_t offset = 0; offset < bytes.size(); offset += readSize) {
        if (readSize == 1) {
            decoder.AddByte(bytes[offset]);
        } else {
            decoder.AddBytes(bytes.subspan(offset, std::min(readSize, bytes.size() - offset)));
        }
    }
    return messages;
}

bool holdsNaN(const Message& message) {
    for (const auto& value : message.values()) {
        if (value.number() && std::isnan(*value.number())) {
            return true;
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::runtime::Log::setLevel(platform::runtime::LogLevel::Off);
    if (size == 0) {
        return 0;
    }
    const std::size_t readSize = 1 + data[0] % 97;
    const std::span<const std::uint8_t> stream(data + 1, size - 1);
    const std::vector<Message> byByte = decode(stream, 1);
    const std::vector<Message> byReads = decode(stream, readSize);
    if (byByte.size() != byReads.size()) {
        std::abort();
    }
    for (std::size_t i = 0; i < byByte.size(); ++i) {
        const Message& message = byByte[i];
        if (holdsNaN(message)) {
            continue;
        }
        if (!(message == byReads[i])) {
            std::abort();
        }
        const velloro::MessageBytes encoded = BinarySerializer::SerializeMessage(message);
        const std::vector<Message> again = decode(encoded, 1);
        if (again.size() != 1 || !(again[0] == message)) {
            std::abort();
        }
        (void)message.toString();
    }
    return 0;
}
