// One API call on the client side: encoding the args, framing the answer and decoding it into
// the output message, without the network in between.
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

void BM_FrameParse(benchmark::State& state) {
    const std::string body = rangeAnswer();
    for (auto _ : state) {
        benchmark::DoNotOptimize(velloro::ResponseFrame::parse(body));
    }
}
BENCHMARK(BM_FrameParse);

}  // namespace

BENCHMARK_MAIN();
