/*
 * Signs a client in on a fake transport, makes errors happen around it and checks which reports it
 * writes and what it raises again. The fixture answers the connect request before a test body
 * runs, so posts[0] is that request and the reports begin at posts[1]. Tests read a report by
 * decoding the recorded body into WriteErrorArgs. The last test uses a second sign-in to check the
 * GameFS redirect map.
 */
#include <stdexcept>

#include <gtest/gtest.h>

#include "SessionFixture.h"
#include "bridge/generated/messages/connect.pb.h"
#include "bridge/generated/messages/errorlog.pb.h"

namespace velloro {
namespace {

using messages::WriteErrorArgs;

class ClientErrorReport : public testing::SessionFixture {
  protected:
    // The connect request must be answered here, since client is filled only by the answer. If it
    // stays empty, the fatal assertion keeps the test body from running and dereferencing it.
    void SetUp() override {
        SessionFixture::SetUp();
        Velloro::connect(stage, "g1", "public", "u", "auth", clientCallback());
        messages::ConnectOutput output;
        output.set_token("tok");
        transport->respondOutput(0, output);
        ASSERT_TRUE(client);
    }
};

TEST_F(ClientErrorReport, ARaisingCallbackWritesOneRecordAndIsRaisedAgain) {
    EXPECT_THROW(
        client->guardCallback("BigDB.loadIndexRange", [] { throw std::runtime_error("boom"); }),
        std::runtime_error);
    ASSERT_EQ(transport->posts.size(), 2u);
    EXPECT_EQ(transport->posts[1].url, "http://127.0.0.1:8180/api/50");
    EXPECT_EQ(transport->posts[1].header("playertoken"), "tok");
    const auto record = transport->posts[1].args<WriteErrorArgs>();
    EXPECT_EQ(record.source(), "ZOR-TEST");
    // The exception's type name goes into error and its what() text into details; the callback's
    // name appears only in the stacktrace text.
    EXPECT_EQ(record.error(), "std::runtime_error");
    EXPECT_EQ(record.details(), "boom");
    EXPECT_EQ(record.stacktrace(), "In callback handler for BigDB.loadIndexRange");
    EXPECT_EQ(record.extra_data_size(), 0);
}

TEST_F(ClientErrorReport, AVelloroErrorIsNamedAsSuch) {
    EXPECT_THROW(
        client->guardCallback("Multiplayer.createJoinRoom", [] { throw VelloroError("bad", 5); }),
        VelloroError);
    EXPECT_EQ(transport->posts.at(1).args<WriteErrorArgs>().error(), "VelloroError");
}

TEST_F(ClientErrorReport, ADevelopmentServerSilencesCallbackReportsButNotSystemErrors) {
    // With the probe answering true, the guarded callback and the verbose handler write nothing,
    // so the count stays at the connect post. The guard still raises the error again.
    client->setDevelopmentServerProbe([] { return true; });
    EXPECT_THROW(client->guardCallback("X.y", [] { throw std::logic_error("l"); }),
                 std::logic_error);
    client->handleCallbackErrorVerbose(
        "Error occurred while talking to velloro multiplayer servers.", std::runtime_error("down"));
    EXPECT_EQ(transport->posts.size(), 1u);
    client->handleSystemError("Unable to deserialize multiplayer message",
                              std::runtime_error("bad bytes"), ValueMap{{"binary", Value("AAE=")}});
    ASSERT_EQ(transport->posts.size(), 2u);
    const auto record = transport->posts[1].args<WriteErrorArgs>();
    // Here error holds the exception's text and details the caller's sentence, unlike a guarded
    // callback, where details holds the exception's text.
    EXPECT_EQ(record.error(), "bad bytes");
    EXPECT_EQ(record.details(), "Unable to deserialize multiplayer message");
    EXPECT_EQ(record.stacktrace(), "");
    ASSERT_EQ(record.extra_data_size(), 1);
    EXPECT_EQ(record.extra_data(0).key(), "binary");
}

TEST_F(ClientErrorReport, SystemErrorsCarryTheLibrarySource) {
    client->errorLog().writeSystemError("e", "d", "s");
    EXPECT_EQ(transport->posts.at(1).args<WriteErrorArgs>().source(),
              "[@SYSTEMERRORLOG@]ZOR-TEST Library");
}

TEST_F(ClientErrorReport, AFailingReportWithoutCallbackRaisesOnceAndWritesNothingMore) {
    client->errorLog().writeError("e", "d", "s");
    messages::WriteErrorError error;
    error.set_error_code(2);
    // No error callback was given, so the failed answer is raised out of respondError. Reporting
    // the failed report as well could repeat without end.
    EXPECT_THROW(transport->respondError(1, error), VelloroError);
    EXPECT_EQ(transport->posts.size(), 2u);
}

TEST_F(ClientErrorReport, TheClientsGameFSFollowsTheRedirectMap) {
    Velloro::connect(stage, "g1", "public", "u", "auth", clientCallback());
    messages::ConnectOutput output;
    // The text is split at the bars into pairs: cdnmap names the host and /a.png is mapped to
    // /c/a.png. /b.png has no pair and keeps its path on that host.
    output.set_game_fs_redirect_map("cdnmap|http://cdn.test|/a.png|/c/a.png");
    transport->respondOutput(transport->posts.size() - 1, output);
    EXPECT_EQ(client->gameFS().getURL("/a.png"), "http://cdn.test/c/a.png");
    EXPECT_EQ(client->gameFS().getURL("/b.png"), "http://cdn.test/b.png");
    EXPECT_THROW(client->gameFS().getURL("a.png"), VelloroError);
}

}  // namespace
}  // namespace velloro
