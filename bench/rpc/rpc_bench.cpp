// Measures: one API call on the client side without the network: the request body of a call
// (the args encoded with every number written, or field one as 0 when empty), a whole range call
// through the channel (encode, frame, parse the answer into its output message), and the parse
// of an answer's frame.
#include <memory>
#include <string>
#include <utility>

#include <benchmark/benchmark.h>

#include "bridge/generated/ApiEncoding.h"
#include "bridge/generated/messages/bigdb.pb.h"
#include "bridge/utils/Converter.h"
#include "bridge/utils/HTTPChannel.h"
#include "bridge/utils/ResponseFrame.h"

namespace {

// Answers every post at once with a fixed body, so a call completes inside the benchmark.
class ImmediateTransport final : public velloro::HttpTransport {
  public:
    explicit ImmediateTransport(std::string body) : body_(std::move(body)) {}
    void post(std::string, std::string body, platform::runtime::HttpHeaders, OnResponse onResponse,
              OnFailure) override {
        benchmark::DoNotOptimize(body);
        platform::runtime::HttpResponse response;
        response.status = 200;
        response.body = body_;
        onResponse(std::move(response));
    }

  private:
    std::string body_;
};

// A range answer of ten leaderboard objects, as the game loads them.
std::string rangeAnswer() {
    velloro::messages::LoadIndexRangeOutput output;
    for (int i = 0; i < 10; ++i) {
        velloro::ValueMap properties{{"name", velloro::Value("Player " + std::to_string(i))},
                                     {"score", velloro::Value(1000 - i)},
                                     {"foto", velloro::Value("http://127.0.0.1/p.png")}};
        auto* object = output.add_objects();
        *object =
            velloro::Converter::toSparseBigDBObject("k" + std::to_string(i), "v1", 0, properties);
    }
    return velloro::ResponseFrame::build(std::string("token"), true,
                                         velloro::encodeApiMessage(output));
}

// Measures: a range call through the channel to a transport that answers at once with ten
// leaderboard objects: the request body, the answer's frame and its output message.
void BM_RangeCall(benchmark::State& state) {
    auto transport = std::make_shared<ImmediateTransport>(rangeAnswer());
    velloro::HTTPChannel channel("http://127.0.0.1/api", transport);
    velloro::messages::LoadIndexRangeArgs args;
    args.set_table("PlayerObjects");
    args.set_index("ByScore");
    args.set_limit(10);
    for (auto _ : state) {
        int objects = 0;
        channel.request<velloro::messages::LoadIndexRangeOutput,
                        velloro::messages::LoadIndexRangeError>(
            97, args,
            [&](const velloro::messages::LoadIndexRangeOutput& output) {
                objects = output.objects_size();
            },
            {});
        benchmark::DoNotOptimize(objects);
    }
}
BENCHMARK(BM_RangeCall);

// A save of a changed player object, as the cloud copy sends it: about 700 bytes.
velloro::messages::SaveObjectChangesArgs profileSave() {
    velloro::ValueMap changes;
    for (int i = 0; i < 11; ++i) {
        changes.set("field" + std::to_string(i),
                    velloro::Value("value number " + std::to_string(i)));
    }
    changes.set("score", velloro::Value(123456));
    velloro::messages::SaveObjectChangesArgs args;
    args.set_lock_type(velloro::messages::LOCKALL);
    auto* changeset = args.add_changesets();
    changeset->set_table("PlayerObjects");
    changeset->set_key("fb100000123456789");
    changeset->set_only_if_version("v17");
    for (const auto& [name, value] : changes) {
        auto* property = changeset->add_changes();
        property->set_name(name);
        *property->mutable_value() = *velloro::Converter::getValueObject(value, false);
    }
    return args;
}

// Measures: the body of one call, ready to post: the leaderboard's range args (small) and a
// profile save.
void BM_RequestBody(benchmark::State& state) {
    velloro::messages::LoadIndexRangeArgs range;
    range.set_table("PlayerObjects");
    range.set_index("ByScore");
    range.set_limit(90);
    const velloro::messages::SaveObjectChangesArgs save = profileSave();
    const google::protobuf::Message& args =
        state.range(0) == 0 ? static_cast<const google::protobuf::Message&>(range) : save;
    std::size_t size = 0;
    for (auto _ : state) {
        const std::string body = velloro::encodeRequestBody(args);
        size = body.size();
        benchmark::DoNotOptimize(body.data());
    }
    state.counters["body_bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_RequestBody)->ArgName("save")->Arg(0)->Arg(1);

// Measures: reading the frame (token and status) of a range answer.
void BM_FrameParse(benchmark::State& state) {
    const std::string body = rangeAnswer();
    for (auto _ : state) {
        benchmark::DoNotOptimize(velloro::ResponseFrame::parse(body));
    }
}
BENCHMARK(BM_FrameParse);

}  // namespace

BENCHMARK_MAIN();
