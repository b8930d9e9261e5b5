/*
 * Tests the error log from both ends: reports go in as API calls over HTTP, and the stored records
 * are read back from the server's storage or through the listing of the admin commands. Each test
 * has its own server and database, so it can compare exact record counts. A report needs a player
 * token, so most tests sign in first, and they move the manual clock where order or rate matters.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "bridge/generated/messages/connect.pb.h"
#include "bridge/generated/messages/errorlog.pb.h"
#include "server/admin/AdminCommands.h"
#include "server/base/Crypto.h"
#include "server/rpc/MethodTable.h"
#include "tests/server/ServerTestSupport.h"

namespace devserver::testing {
namespace {

namespace messages = velloro::messages;

class ErrorLogTest : public ServerTest {
  protected:
    std::string signIn(const std::string& userId) {
        messages::ConnectArgs args;
        args.set_game_id("zor-local");
        args.set_connection_id("trusted");
        args.set_user_id(userId);
        args.set_auth(hmacSha256Hex("the connection secret", userId));
        return call(method::kConnect, args).as<messages::ConnectOutput>().token();
    }

    // Reads the log past the API, on the server's own storage. The lambda fills a local by
    // reference, which works because withStorage has run it by the time it returns. The nullopt
    // asks for the records of every game.
    std::vector<ErrorRecord> records() {
        std::vector<ErrorRecord> found;
        server.withStorage(
            [&](Storage& storage) { found = storage.errorLog().list(std::nullopt); });
        return found;
    }
};

TEST_F(ErrorLogTest, WriteErrorStoresTheRecordForTheSignedInUser) {
    const std::string token = signIn("bob");
    messages::WriteErrorArgs args;
    args.set_source("VELLORO-CPP");
    args.set_error("TypeError");
    args.set_details("boom");
    args.set_stacktrace("In callback handler for BigDB.loadIndexRange");
    auto* pair = args.add_extra_data();
    pair->set_key("binary");
    pair->set_value("AAEC");
    const ApiAnswer answer = call(method::kWriteError, args, token);
    ASSERT_TRUE(answer.success);
    EXPECT_TRUE(answer.message.empty()) << "the output has no fields";

    const auto stored = records();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].gameId, "zor-local");
    EXPECT_EQ(stored[0].userId, "bob");
    EXPECT_EQ(stored[0].source, "VELLORO-CPP");
    EXPECT_EQ(stored[0].error, "TypeError");
    EXPECT_EQ(stored[0].details, "boom");
    EXPECT_EQ(stored[0].stacktrace, "In callback handler for BigDB.loadIndexRange");
    ASSERT_EQ(stored[0].extraData.size(), 1u);
    EXPECT_EQ(stored[0].extraData[0], (std::pair<std::string, std::string>("binary", "AAEC")));
    // The manual clock starts at 1.7e12 milliseconds and nothing has moved it, so the time can be
    // compared exactly.
    EXPECT_EQ(stored[0].createdMs, 1700000000000);
}

TEST_F(ErrorLogTest, AbsentFieldsStayAbsentAndEmptyOnesStayEmpty) {
    const std::string token = signIn("bob");
    messages::WriteErrorArgs args;
    args.set_details("");
    ASSERT_TRUE(call(method::kWriteError, args, token).success);
    const auto stored = records();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_FALSE(stored[0].source.has_value());
    // An optional without a value does not equal "", so this passes only if the empty string was
    // stored as such.
    EXPECT_EQ(stored[0].details, "");
    EXPECT_TRUE(stored[0].extraData.empty());
}

TEST_F(ErrorLogTest, WriteErrorNeedsASignedInPlayer) {
    messages::WriteErrorArgs args;
    args.set_error("anonymous");
    // Without a token postApi sends no playertoken header, and the call is refused before anything
    // is stored.
    EXPECT_EQ(errorOf(call(method::kWriteError, args)).code, 3);
    EXPECT_TRUE(records().empty());
}

TEST_F(ErrorLogTest, ListingShowsEveryRecordOldestFirstWithControlCharactersEscaped) {
    const std::string token = signIn("carol");
    for (const std::string error : {"first", "second\x1b[2J"}) {
        messages::WriteErrorArgs args;
        args.set_error(error);
        args.set_stacktrace("line one\nline two");
        ASSERT_TRUE(call(method::kWriteError, args, token).success);
        // Puts a second between the two records, so their order does not hang on equal times.
        advanceClock(1000);
    }
    std::ostringstream out;
    int count = 0;
    server.withStorage([&](Storage& storage) { count = listErrors(storage, std::nullopt, out); });
    EXPECT_EQ(count, 2);
    const std::string text = out.str();
    // If the first text were missing, find would give npos, the largest value, and the comparison
    // would fail.
    EXPECT_LT(text.find("error: first"), text.find("error: second"));
    // The escape byte must come out as the four visible characters \x1b, and the next check makes
    // sure no raw one is left to reach a terminal.
    EXPECT_NE(text.find("second\\x1b[2J"), std::string::npos) << text;
    EXPECT_EQ(text.find('\x1b'), std::string::npos);
    EXPECT_NE(text.find("user carol"), std::string::npos);
    EXPECT_NE(text.find("2 records"), std::string::npos);

    std::ostringstream otherGame;
    server.withStorage([&](Storage& storage) {
        EXPECT_EQ(listErrors(storage, std::string("another-game"), otherGame), 0);
    });
}

}  // namespace
}  // namespace devserver::testing

namespace devserver::testing {
namespace {

TEST_F(ErrorLogTest, ReportsAreLimitedInSizeAndRateAndTheLogKeepsTheNewest) {
    const std::string bob = signIn("bob");
    // The length of the one extra value sets the size of the report. The answer is returned
    // unchecked, so the lambda serves both accepted and refused reports.
    const auto write = [&](const std::string& token, std::size_t extraBytes) {
        messages::WriteErrorArgs args;
        args.set_error("Spam");
        auto* pair = args.add_extra_data();
        pair->set_key("binary");
        pair->set_value(std::string(extraBytes, 'A'));
        return call(method::kWriteError, args, token);
    };
    // The largest report the client writes goes in; a larger one is refused and not kept.
    EXPECT_TRUE(write(bob, 136536).success);
    // 204800 bytes stay well under the one mebibyte an API body may have, so this refusal comes
    // from the log's own limit.
    const ApiAnswer huge = write(bob, 200 * 1024);
    EXPECT_EQ(errorOf(huge).code, 8) << errorOf(huge).message;
    EXPECT_EQ(records().size(), 1u);

    // These 59 reports and the first large one make 60 at the same clock time. The refused one did
    // not use up a place, or the last round here would already fail.
    for (int i = 1; i < 60; ++i) {
        ASSERT_TRUE(write(bob, 10).success) << i;
    }
    const ApiAnswer flood = write(bob, 10);
    EXPECT_EQ(errorOf(flood).code, 1) << "one player writes 60 reports a minute at most";
    EXPECT_TRUE(write(signIn("carol"), 10).success) << "others still write";
    // One millisecond past a full minute, so that bob's earlier reports no longer count against
    // him.
    advanceClock(60 * 1000 + 1);
    EXPECT_TRUE(write(bob, 10).success);

    // By now 62 reports were accepted: 60 from bob, one from carol and one more from bob. The list
    // runs oldest first, so back() is the latest.
    server.withStorage([](Storage& storage) {
        storage.errorLog().keepNewest("zor-local", 5);
        const auto kept = storage.errorLog().list(std::nullopt);
        ASSERT_EQ(kept.size(), 5u);
        EXPECT_EQ(kept.back().userId, "bob") << "the newest stay";
    });
}

}  // namespace
}  // namespace devserver::testing
