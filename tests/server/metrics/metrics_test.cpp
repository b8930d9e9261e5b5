#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>

#include <boost/asio/connect.hpp>

#include "bridge/generated/ApiMethods.h"
#include "bridge/generated/messages/bigdb.pb.h"
#include "bridge/generated/messages/multiplayer.pb.h"
#include "bridge/generated/messages/payvault.pb.h"
#include "server/base/Crypto.h"
#include "server/metrics/ServerMetrics.h"
#include "tests/server/ServerTestSupport.h"
#include "tests/server/SignInHelpers.h"

namespace devserver::testing {
namespace {

namespace fs = std::filesystem;
namespace messages = velloro::messages;
namespace api = velloro::api;

// The samples of an exposition text, by series as written ("name{labels}"). Checks the format
// on the way: each line a comment or a sample, each sample of a family whose TYPE came before,
// each series once, and each histogram's buckets counting up to its count.
std::map<std::string, double> samplesOf(const std::string& text) {
    static const std::regex comment("# (HELP|TYPE) ([a-zA-Z_:][a-zA-Z0-9_:]*) (.*)");
    static const std::regex sample(
        "([a-zA-Z_:][a-zA-Z0-9_:]*)(\\{([a-zA-Z_][a-zA-Z0-9_]*=\"([^\"\\\\\\n]|\\\\.)*\",?)*\\})? "
        "([-+]?[0-9.eE+-]+|[-+]?Inf|NaN)");
    std::map<std::string, double> samples;
    std::map<std::string, std::string> types;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::smatch parts;
        if (std::regex_match(line, parts, comment)) {
            if (parts[1] == "TYPE") {
                EXPECT_TRUE(types.emplace(parts[2], parts[3]).second) << "typed twice: " << line;
            }
            continue;
        }
        if (!std::regex_match(line, parts, sample)) {
            ADD_FAILURE() << "not a sample line: " << line;
            continue;
        }
        std::string family = parts[1];
        for (const char* suffix : {"_bucket", "_sum", "_count"}) {
            const std::string base = family.substr(0, family.size() - std::string(suffix).size());
            if (family.ends_with(suffix) && types.count(base) && types[base] == "histogram") {
                family = base;
            }
        }
        EXPECT_TRUE(types.count(family)) << "a sample before its TYPE: " << line;
        const std::string series = line.substr(0, line.rfind(' '));
        EXPECT_TRUE(samples.emplace(series, std::stod(line.substr(line.rfind(' ') + 1))).second)
            << "a series written twice: " << line;
    }
    return samples;
}

// Whether Prometheus's own parser (Debian's python3-prometheus-client) reads the text; empty
// when it does, else what it said.
std::string prometheusParserProblem(const std::string& text) {
    const fs::path file = fs::temp_directory_path() / ("metrics-" + randomToken() + ".txt");
    std::ofstream(file) << text;
    const std::string command =
        "/usr/bin/python3 -c 'import sys\n"
        "from prometheus_client.parser import text_string_to_metric_families as parse\n"
        "for family in parse(open(sys.argv[1]).read()):\n"
        "    list(family.samples)\n' " +
        file.string() + " 2>&1";
    std::string said;
    int status = -1;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        while (const std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) {
            said.append(buffer, n);
        }
        status = pclose(pipe);
    }
    fs::remove(file);
    return status == 0 ? std::string() : "status " + std::to_string(status) + ": " + said;
}

bool havePrometheusParser() {
    return std::system("/usr/bin/python3 -c 'import prometheus_client' >/dev/null 2>&1") == 0;
}

class MetricsTest : public ServerTest {
  protected:
    void SetUp() override {
        SKIP_WITHOUT_TEST_DATABASE();
        DevServerConfig withCredit = config();
        withCredit.game.allowClientCredit = true;
        startServer(std::move(withCredit));
    }

    std::map<std::string, double> scrape() {
        const HttpAnswer answer = get(ports.http, "/metrics");
        EXPECT_EQ(answer.status, 200);
        EXPECT_EQ(answer.header("Content-Type").rfind("text/plain; version=0.0.4", 0), 0u);
        lastText = answer.body;
        return samplesOf(answer.body);
    }

    static double of(const std::map<std::string, double>& samples, const std::string& series) {
        const auto found = samples.find(series);
        return found == samples.end() ? 0 : found->second;
    }

    std::string lastText;
};

TEST_F(MetricsTest, CountersFollowTheCallsSentAndTheTextParses) {
    const auto before = scrape();

    // A player registers, stores an object, credits coins and makes a room; one call without a
    // token is refused; five wrong passwords: four failures (three of them free), then the
    // throttle holds the fifth back.
    const ApiAnswer registered = call(api::kSimpleRegister, registerArgs("mia", "secret-pass-1"));
    ASSERT_TRUE(registered.success);
    const std::string token = registered.as<messages::SimpleRegisterOutput>().token();
    messages::CreateObjectsArgs create;
    messages::NewBigDBObject& object = *create.add_objects();
    object.set_table("PlayerObjects");
    object.set_key("simplemia");
    ASSERT_TRUE(call(api::kCreateObjects, create, token).success);
    EXPECT_FALSE(call(api::kCreateObjects, create).success);
    messages::PayVaultCreditArgs credit;
    credit.set_amount(5);
    ASSERT_TRUE(call(api::kPayVaultCredit, credit, token).success);
    messages::CreateRoomArgs room;
    room.set_room_id("metrics-room");
    room.set_room_type("Play");
    ASSERT_TRUE(call(api::kCreateRoom, room, token).success);
    for (int attempt = 0; attempt < 5; ++attempt) {
        EXPECT_FALSE(call(api::kSimpleConnect, simpleConnectArgs("mia", "wrong-password")).success);
    }
    // An HTTP connection held open. (Its listener accepts in order, so it is counted before
    // the scrape's own connection is.)
    boost::asio::io_context io;
    boost::asio::ip::tcp::socket httpSocket(io);
    httpSocket.connect({boost::asio::ip::make_address("127.0.0.1"), ports.http});

    const auto after = scrape();
    const auto moved = [&](const std::string& series) {
        return of(after, series) - of(before, series);
    };
    const struct {
        std::string series;
        double by;
    } counted[] = {
        {R"(velloro_api_calls_total{method="simpleRegister",outcome="ok"})", 1},
        {R"(velloro_api_calls_total{method="createObjects",outcome="ok"})", 1},
        {R"(velloro_api_calls_total{method="createObjects",outcome="AccessDenied"})", 1},
        {R"(velloro_api_calls_total{method="payVaultCredit",outcome="ok"})", 1},
        {R"(velloro_api_calls_total{method="createRoom",outcome="ok"})", 1},
        {R"(velloro_api_calls_total{method="simpleConnect",outcome="InvalidPassword"})", 4},
        {R"(velloro_api_calls_total{method="simpleConnect",outcome="GeneralError"})", 1},
        {R"(velloro_api_call_duration_seconds_count{method="simpleConnect"})", 5},
        {R"(velloro_api_call_duration_seconds_bucket{method="createObjects",le="+Inf"})", 2},
        {"velloro_sign_in_failures_total", 4},
        {"velloro_sign_ins_throttled_total", 1},
        {R"(velloro_vault_changes_total{kind="credit"})", 1},
        {"velloro_database_errors_total", 0},
        {"velloro_rooms", 1},
        {"velloro_room_players", 0},
    };
    for (const auto& [series, by] : counted) {
        EXPECT_EQ(moved(series), by) << series << "\n" << lastText;
    }
    // This scrape's connection and the one held open, at least.
    EXPECT_GE(of(after, "velloro_http_connections"), 2) << lastText;

    // Each histogram's buckets count up, in the order of their bounds, to its count.
    const std::string bucket = "velloro_api_call_duration_seconds_bucket{";
    std::map<std::string, std::map<double, double>> buckets;  // by method, by bound
    for (const auto& [series, value] : after) {
        if (series.starts_with(bucket)) {
            const std::size_t le = series.find(",le=\"");
            const std::string method = series.substr(bucket.size(), le - bucket.size());
            const std::string bound = series.substr(le + 5, series.size() - le - 7);
            buckets[method][bound == "+Inf" ? INFINITY : std::stod(bound)] = value;
        }
    }
    ASSERT_FALSE(buckets.empty());
    for (const auto& [method, counts] : buckets) {
        double last = 0;
        for (const auto& [bound, count] : counts) {
            EXPECT_GE(count, last) << method << " le=" << bound;
            last = count;
        }
        EXPECT_EQ(last, of(after, "velloro_api_call_duration_seconds_count{" + method + "}"))
            << method;
    }

    if (!havePrometheusParser()) {
        GTEST_SKIP() << "no python3-prometheus-client (scripts/setup installs it)";
    }
    EXPECT_EQ(prometheusParserProblem(lastText), "") << lastText;
}

TEST_F(MetricsTest, HealthIsCheapAndReadinessAsksTheDatabase) {
    // A database that no longer answers the server's questions: its tables are gone. (Before any
    // probe ran, so that no connection holds the probe's statement prepared.)
    const auto rename = [this](const std::string& from, const std::string& to) {
        server.withStorage([&](Storage& storage) {
            storage.database().execute("ALTER TABLE " + from + " RENAME TO " + to);
        });
    };
    rename("schema_version", "schema_version_gone");
    EXPECT_EQ(get(ports.http, "/health/ready").status, 503);
    EXPECT_EQ(get(ports.http, "/health").body, "ok\n");
    EXPECT_EQ(of(scrape(), "velloro_database_errors_total"), 1);

    rename("schema_version_gone", "schema_version");
    const HttpAnswer ready = get(ports.http, "/health/ready");
    EXPECT_EQ(ready.status, 200);
    EXPECT_EQ(ready.body, "ready\n");
}

// The text of the metrics on their own: label values escaped, the latency buckets cumulative,
// and a connection counted while it is held, even past the metrics.
TEST(ServerMetrics, WritesEscapedLabelsCumulativeBucketsAndHeldConnections) {
    ServerMetrics metrics;
    metrics.countCall("odd\"name\\\n", "ok", 0.003);
    metrics.countCall("odd\"name\\\n", "ok", 20);
    ServerMetrics::Held first = metrics.openHttpConnection();
    {
        ServerMetrics::Held second = metrics.openHttpConnection();
        first = std::move(second);  // the first one closes as it is replaced
    }
    const auto samples = samplesOf(metrics.exposition({}));
    const std::string method = R"(method="odd\"name\\\n")";
    EXPECT_EQ(samples.at("velloro_api_calls_total{" + method + R"(,outcome="ok"})"), 2);
    EXPECT_EQ(samples.at("velloro_api_call_duration_seconds_bucket{" + method + R"(,le="0.001"})"),
              0);
    EXPECT_EQ(samples.at("velloro_api_call_duration_seconds_bucket{" + method + R"(,le="0.0005"})"),
              0);
    EXPECT_EQ(samples.at("velloro_api_call_duration_seconds_bucket{" + method + R"(,le="0.005"})"),
              1);
    EXPECT_EQ(samples.at("velloro_api_call_duration_seconds_bucket{" + method + R"(,le="10"})"), 1);
    EXPECT_EQ(samples.at("velloro_api_call_duration_seconds_bucket{" + method + R"(,le="+Inf"})"),
              2);
    EXPECT_DOUBLE_EQ(samples.at("velloro_api_call_duration_seconds_sum{" + method + "}"), 20.003);
    EXPECT_EQ(samples.at("velloro_http_connections"), 1);

    auto outlives = std::make_unique<ServerMetrics>();
    ServerMetrics::Held late = outlives->openHttpConnection();
    outlives.reset();  // `late` goes afterwards without touching freed memory
}

}  // namespace
}  // namespace devserver::testing
