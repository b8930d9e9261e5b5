/*
 * Pins down the exact text of log output: the timestamp format, the plain text line and the JSON
 * line. The functions under test take the time as an argument, so the results are fixed strings
 * and need no clock. JSON results are parsed back and compared as values, which leaves the order
 * of keys open.
 */
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "platform/runtime/Log.h"

namespace platform::runtime {
namespace {

TEST(LogTime, IsRfc3339InUtcWithMilliseconds) {
    const struct {
        long long unixMs;
        const char* text;
    } cases[] = {
        {0, "1970-01-01T00:00:00.000Z"},
        {1700000000123, "2023-11-14T22:13:20.123Z"},
        {1709251199999, "2024-02-29T23:59:59.999Z"},
        {-1, "1969-12-31T23:59:59.999Z"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rfc3339Utc(c.unixMs), c.text) << c.unixMs;
    }
}

TEST(LogLine, TextCarriesTimeAndLevelBeforeTheLine) {
    EXPECT_EQ(formatLogLine(LogFormat::Text, "2027-01-04T07:18:23.123Z", LogLevel::Warning,
                            "HttpListener - accept(failed)", {}),
              "2027-01-04T07:18:23.123Z [warning] HttpListener - accept(failed)");
}

// A JSON line for a log collector: one object, the component split from the message where the
// line names one, the call's method and outcome where it is about one, and always valid JSON.
TEST(LogLine, JsonIsOneObjectWithTheLinesParts) {
    const std::string time = "2027-01-04T07:18:23.123Z";
    // A component is split off where a single word stands before the dash; "two words" stays in
    // the message. An empty method or outcome leaves its key out, and each byte that is not valid
    // UTF-8 becomes one U+FFFD, written here as ef bf bd.
    const struct {
        std::string line;
        LogCall call;
        nlohmann::json expected;
    } cases[] = {
        {"RpcDispatcher - call(createObjects, ok, 0.4 ms)",
         {"createObjects", "ok"},
         {{"time", time},
          {"level", "info"},
          {"component", "RpcDispatcher"},
          {"message", "call(createObjects, ok, 0.4 ms)"},
          {"method", "createObjects"},
          {"outcome", "ok"}}},
        {"zor: a frame every 16 ms",
         {},
         {{"time", time}, {"level", "info"}, {"message", "zor: a frame every 16 ms"}}},
        {"two words - then a dash",
         {},
         {{"time", time}, {"level", "info"}, {"message", "two words - then a dash"}}},
        {"Quote \" backslash \\ newline \n tab \t",
         {"simpleConnect", ""},
         {{"time", time},
          {"level", "info"},
          {"message", "Quote \" backslash \\ newline \n tab \t"},
          {"method", "simpleConnect"}}},
        {"Bytes \xff\xfe of a client",
         {},
         {{"time", time},
          {"level", "info"},
          {"message", "Bytes \xef\xbf\xbd\xef\xbf\xbd of a client"}}},
    };
    for (const auto& c : cases) {
        const std::string written =
            formatLogLine(LogFormat::Json, time, LogLevel::Info, c.line, c.call);
        // Parsing alone would accept line breaks between the members, yet a collector that reads
        // by line needs the record on one.
        EXPECT_EQ(written.find('\n'), std::string::npos) << written;
        EXPECT_EQ(nlohmann::json::parse(written), c.expected) << written;
    }
}

}  // namespace
}  // namespace platform::runtime
