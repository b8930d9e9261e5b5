// Response handling of the RPC channel: the framing, then the decoding of whichever output or
// error message the call expects. Every input must end in exactly one of the two functions,
// without a crash, and with memory bounded by the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include "bridge/generated/messages/bigdb.pb.h"
#include "bridge/generated/messages/connect.pb.h"
#include "bridge/generated/messages/errorlog.pb.h"
#include "bridge/generated/messages/multiplayer.pb.h"
#include "bridge/generated/messages/playerinsight.pb.h"
#include "bridge/utils/HTTPChannel.h"
#include "platform/runtime/Log.h"

namespace {

using google::protobuf::Descriptor;
using google::protobuf::Message;

// Holds the one post of a call so that the input can answer it.
class ReplayTransport final : public velloro::HttpTransport {
  public:
    void post(std::string, std::string, platform::runtime::HttpHeaders, OnResponse onResponse,
              OnFailure) override {
        pending = std::move(onResponse);
    }
    OnResponse pending;
};

// Every output message of the API with its error message, found by name in the message files.
std::vector<std::pair<const Descriptor*, const Descriptor*>> outputAndErrorTypes() {
    std::vector<std::pair<const Descriptor*, const Descriptor*>> pairs;
    const google::protobuf::FileDescriptor* files[] = {
        velloro::messages::ConnectOutput::descriptor()->file(),
        velloro::messages::LoadIndexRangeOutput::descriptor()->file(),
        velloro::messages::CreateJoinRoomOutput::descriptor()->file(),
        velloro::messages::WriteErrorOutput::descriptor()->file(),
        velloro::messages::PlayerInsightRefreshOutput::descriptor()->file(),
    };
    const auto* pool = google::protobuf::DescriptorPool::generated_pool();
    for (const auto* file : files) {
        for (int i = 0; i < file->message_type_count(); ++i) {
            const Descriptor* output = file->message_type(i);
            const std::string& name = output->full_name();
            const std::string suffix = "Output";
            if (name.size() <= suffix.size() ||
                name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
                continue;
            }
            const std::string errorName = name.substr(0, name.size() - suffix.size()) + "Error";
            if (const Descriptor* error = pool->FindMessageTypeByName(errorName)) {
                pairs.emplace_back(output, error);
            }
        }
    }
    return pairs;
}

std::unique_ptr<Message> make(const Descriptor* type) {
    return std::unique_ptr<Message>(
        google::protobuf::MessageFactory::generated_factory()->GetPrototype(type)->New());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    platform::runtime::Log::setLevel(platform::runtime::LogLevel::Off);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const auto types = outputAndErrorTypes();
    if (size < 1 || types.empty()) {
        return 0;
    }
    const auto& [outputType, errorType] = types[data[0] % types.size()];
    auto transport = std::make_shared<ReplayTransport>();
    velloro::HTTPChannel channel("http://127.0.0.1/api", transport);
    int endings = 0;
    channel.send(
        1, velloro::messages::LoadMyPlayerObjectArgs(), make(outputType), make(errorType),
        [&](const Message& output) {
            ++endings;
            (void)output.ByteSizeLong();
        },
        [&](const Message& error) {
            ++endings;
            (void)error.ByteSizeLong();
        });
    platform::runtime::HttpResponse response;
    response.status = 200;
    response.body.assign(reinterpret_cast<const char*>(data + 1), size - 1);
    transport->pending(std::move(response));
    if (endings != 1) {
        std::abort();
    }
    return 0;
}
