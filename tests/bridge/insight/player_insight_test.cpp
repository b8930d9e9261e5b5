/*
 * Checks how a signed-in client's player insight object reads its state and calls the API over a
 * fake transport. SetUp signs in with a known state; a test then starts a call, inspects the
 * recorded post and, where it needs an outcome, answers that post by its index. The test supplies
 * the answers, so it can look at the state on either side of a completion. The client, the
 * transport and the collected errors come from the session fixture, and the callback counter is
 * added here.
 */
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bridge/generated/messages/connect.pb.h"
#include "bridge/generated/messages/errorlog.pb.h"
#include "bridge/generated/messages/playerinsight.pb.h"
#include "tests/bridge/core/SessionFixture.h"

namespace velloro {
namespace {

namespace m = messages;
using testing::FakeTransport;

// Appends without looking for the key, so a repeated key stays in the state as a pair of its own.
void addSegment(m::PlayerInsightState& state, const std::string& key, const std::string& value) {
    auto* pair = state.add_segments();
    pair->set_key(key);
    pair->set_value(value);
}

// Takes a list of pairs and not a map, because order and repeated keys matter: the state of SetUp
// really holds two "level" pairs.
m::PlayerInsightState stateOf(int playersOnline,
                              std::vector<std::pair<std::string, std::string>> segments) {
    m::PlayerInsightState state;
    state.set_players_online(playersOnline);
    for (const auto& [key, value] : segments) {
        addSegment(state, key, value);
    }
    return state;
}

// A client signed in on the fake transport with a known analytics state; post 0 is the sign-in.
class PlayerInsightTest : public testing::SessionFixture {
  protected:
    void SetUp() override {
        SessionFixture::SetUp();
        // Covers the cases that getSegment must tell apart: a key given twice ("level" as 3, then
        // 9) and a key whose value is empty ("vip").
        signIn(stateOf(57, {{"level", "3"}, {"vip", ""}, {"level", "9"}}));
    }

    void signIn(const m::PlayerInsightState& state) {
        // Dropping the old client first makes the ASSERT_TRUE at the end prove that this sign-in
        // delivered one.
        client.reset();
        Velloro::connect(stage, "g1", "public", "u", "auth", clientCallback());
        m::ConnectOutput output;
        // The refresh test expects this token back in the "playertoken" header of later calls.
        output.set_token("tok");
        *output.mutable_player_insight_state() = state;
        // The newest post is the connect call just made, so signIn also works in the middle of a
        // test, when the sign-in is no longer post 0.
        transport->respondOutput(transport->posts.size() - 1, output);
        ASSERT_TRUE(client);
    }

    PlayerInsight& insight() { return client->playerInsight(); }
    // Looked up on each use, so after another call this names the newer post. The same holds for
    // last(); a test that needs an earlier post must store its index first.
    const FakeTransport::Post& lastPost() const { return transport->posts.back(); }
    std::size_t last() const { return transport->posts.size() - 1; }

    DoneCallback countCalls() {
        return [this] { ++callbacks; };
    }

    int callbacks = 0;
};

TEST_F(PlayerInsightTest, TheSignInStateAnswersPlayersOnlineAndSegments) {
    EXPECT_EQ(insight().playersOnline(), 57);
    EXPECT_EQ(insight().getSegment("level"), "3");  // the first pair of a key
    // An empty value still counts as a found segment, while the missing key on the next line gives
    // nullopt.
    EXPECT_EQ(insight().getSegment("vip"), "");
    EXPECT_EQ(insight().getSegment("missing"), std::nullopt);
}

TEST_F(PlayerInsightTest, PlayersOnlineOfMinusOneIsAccessDenied) {
    signIn(stateOf(-1, {}));
    try {
        insight().playersOnline();
        // FAIL records the failure and returns without throwing, so it is reached only if a count
        // of -1 was handed out as a value.
        FAIL() << "reading players online must raise";
    } catch (const VelloroError& error) {
        EXPECT_EQ(error.code(), 3);
        EXPECT_TRUE(error.type() == VelloroError::AccessDenied());
        EXPECT_EQ(error.message(),
                  "The current connection does not have the rights required to read the "
                  "playersonline variable.");
    }
}

// Connects by hand because signIn always fills in the state field, and this test needs an answer
// that lacks it. The result is 0 players and no segments, not an error.
TEST_F(PlayerInsightTest, ASignInWithoutAStateGivesTheEmptyState) {
    client.reset();
    Velloro::connect(stage, "g1", "public", "u", "auth", clientCallback());
    transport->respondOutput(last(), m::ConnectOutput());
    ASSERT_TRUE(client);
    EXPECT_EQ(insight().playersOnline(), 0);
    EXPECT_EQ(insight().getSegment("level"), std::nullopt);
}

TEST_F(PlayerInsightTest, ARefreshReplacesTheStateWholeBeforeTheCallback) {
    std::optional<std::string> levelSeenByCallback;
    // The callback reads the segment itself: seeing "5" there and not "3" shows that the new state
    // is in place before the callback runs.
    insight().refresh([&] { levelSeenByCallback = insight().getSegment("level"); });
    EXPECT_EQ(lastPost().url, "http://127.0.0.1:8180/api/301");
    // The length is given because the second byte is zero and would otherwise end the text after
    // one byte.
    EXPECT_EQ(lastPost().body, std::string("\x08\x00", 2));
    EXPECT_EQ(lastPost().header("playertoken"), "tok");

    m::PlayerInsightRefreshOutput output;
    *output.mutable_state() = stateOf(4, {{"level", "5"}});
    transport->respondOutput(last(), output);
    EXPECT_EQ(levelSeenByCallback, "5");
    EXPECT_EQ(insight().playersOnline(), 4);
    // "vip" came with the sign-in and is not in the answer; merging the two states would have kept
    // it.
    EXPECT_EQ(insight().getSegment("vip"), std::nullopt);
    EXPECT_EQ(client->playerInsightState().segments_size(), 1);
}

TEST_F(PlayerInsightTest, AFailedRefreshKeepsTheOldStateAndReachesTheErrorCallback) {
    insight().refresh(countCalls(), errorCallback());
    m::PlayerInsightRefreshError error;
    // The error type follows from the code in the answer: 3 is also the code that the
    // access-denied error of a -1 player count carries.
    error.set_error_code(3);
    error.set_message("no rights");
    transport->respondError(last(), error);
    EXPECT_EQ(callbacks, 0);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].type() == VelloroError::AccessDenied());
    EXPECT_EQ(errors[0].message(), "no rights");
    EXPECT_EQ(insight().getSegment("level"), "3");
    EXPECT_EQ(insight().playersOnline(), 57);
}

// Neither call passes an error callback, so the exception comes out of the transport call that
// delivers the failure. Both kinds are covered, an error message from the API and a failed
// connection, and the sign-in state stays readable after both.
TEST_F(PlayerInsightTest, FailuresWithoutAnErrorCallbackAreRaisedFromTheCompletion) {
    insight().refresh();
    EXPECT_THROW(transport->respondError(last(), m::PlayerInsightRefreshError()), VelloroError);
    insight().setSegments({"a:1"});
    EXPECT_THROW(transport->fail(last(), "connection refused"), VelloroError);
    EXPECT_EQ(insight().getSegment("level"), "3");
}

TEST_F(PlayerInsightTest, SetSegmentsSendsTheTextsAndKeepsTheAnsweredState) {
    insight().setSegments({"level:4", "country:br"}, countCalls(), errorCallback());
    EXPECT_EQ(lastPost().url, "http://127.0.0.1:8180/api/304");
    // Segments travel out as single "key:value" texts, while the answered state holds key and
    // value in separate fields.
    const auto args = lastPost().args<m::PlayerInsightSetSegmentsArgs>();
    ASSERT_EQ(args.segments_size(), 2);
    EXPECT_EQ(args.segments(0), "level:4");
    EXPECT_EQ(args.segments(1), "country:br");

    m::PlayerInsightSetSegmentsOutput output;
    *output.mutable_state() = stateOf(57, {{"level", "4"}, {"vip", ""}, {"country", "br"}});
    transport->respondOutput(last(), output);
    EXPECT_EQ(callbacks, 1);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(insight().getSegment("level"), "4");
    EXPECT_EQ(insight().getSegment("country"), "br");
}

TEST_F(PlayerInsightTest, AStateAnswerWithoutCallbackStillReplacesTheState) {
    // No callback is passed, so the new values below can only come from the completion itself
    // storing the state.
    insight().setSegments({"x:1"});
    m::PlayerInsightSetSegmentsOutput output;
    *output.mutable_state() = stateOf(2, {{"x", "1"}});
    transport->respondOutput(last(), output);
    EXPECT_EQ(insight().getSegment("x"), "1");
    EXPECT_EQ(insight().playersOnline(), 2);
}

TEST_F(PlayerInsightTest, TrackEventsPairsTypesWithValuesInListOrder) {
    struct Case {
        const char* name;
        std::vector<Value> list;
        std::vector<std::pair<std::string, int>> events;
    };
    // Entries are read two at a time, type then value. Fractions are cut towards zero, so -2.9
    // gives -2 and not -3. Large numbers keep their low 32 bits: 4294967297 is 2^32 + 1 and gives
    // 1, and -2147483649 is one below the smallest int and wraps to 2147483647. In the mixed list,
    // 12 and false become the types "12" and "false", with true counting 1 and null counting 0.
    const Case cases[] = {
        {"pairs", {"level", 3, "win", 1}, {{"level", 3}, {"win", 1}}},
        {"a trailing type counts 0", {"level", 3, "win"}, {{"level", 3}, {"win", 0}}},
        {"fractions are cut off", {"a", 2.9, "b", -2.9}, {{"a", 2}, {"b", -2}}},
        {"numbers in texts count", {"a", "7", "b", "seven"}, {{"a", 7}, {"b", 0}}},
        {"types are written as text", {12, true, false, Value::null()}, {{"12", 1}, {"false", 0}}},
        {"32-bit wrap",
         {"big", 4294967297.0, "neg", -2147483649.0},
         {{"big", 1}, {"neg", 2147483647}}},
        {"empty list", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // These posts are left unanswered; they pile up in the transport and lastPost() picks the
        // one of this case.
        insight().trackEvents(c.list, countCalls());
        EXPECT_EQ(lastPost().url, "http://127.0.0.1:8180/api/311");
        const auto args = lastPost().args<m::PlayerInsightTrackEventsArgs>();
        // Must be fatal, because the loop below uses the index of a sent event to read the
        // expected list.
        ASSERT_EQ(args.events_size(), static_cast<int>(c.events.size()));
        for (int i = 0; i < args.events_size(); ++i) {
            EXPECT_EQ(args.events(i).event_type(), c.events[i].first);
            EXPECT_EQ(args.events(i).value(), c.events[i].second);
            EXPECT_TRUE(args.events(i).has_value()) << "a zero value is still written";
        }
    }
}

TEST_F(PlayerInsightTest, TrackingCallsSendTheirFieldsAndLeaveTheStateAlone) {
    insight().trackInvitedBy("friend-9", "facebook", countCalls());
    EXPECT_EQ(lastPost().url, "http://127.0.0.1:8180/api/307");
    const auto invited = lastPost().args<m::PlayerInsightTrackInvitedByArgs>();
    EXPECT_EQ(invited.inviting_user_id(), "friend-9");
    EXPECT_EQ(invited.invitation_channel(), "facebook");
    transport->respondOutput(last(), m::PlayerInsightTrackInvitedByOutput());

    insight().trackExternalPayment("USD", 0, countCalls());
    EXPECT_EQ(lastPost().url, "http://127.0.0.1:8180/api/314");
    const auto paid = lastPost().args<m::PlayerInsightTrackExternalPaymentArgs>();
    EXPECT_EQ(paid.currency(), "USD");
    // An amount of 0 must be written out and not left away as a default, hence the check for
    // presence besides the value.
    EXPECT_TRUE(paid.has_amount());
    EXPECT_EQ(paid.amount(), 0);
    transport->respondOutput(last(), m::PlayerInsightTrackExternalPaymentOutput());

    insight().trackEvents({"win", 1}, countCalls());
    transport->respondOutput(last(), m::PlayerInsightTrackEventsOutput());

    // One callback for each of the three answered calls. The answers carry no state, so the values
    // of the sign-in remain.
    EXPECT_EQ(callbacks, 3);
    EXPECT_EQ(insight().getSegment("level"), "3");
    EXPECT_EQ(insight().playersOnline(), 57);
}

TEST_F(PlayerInsightTest, ARaisingCallbackIsReportedUnderTheRpcNameAndRaisedAgain) {
    struct Case {
        // Serves as the trace name and as the tail of the stack trace text expected in the
        // error-log record.
        const char* label;
        // Starting and answering are separate steps because each method has its own answer
        // message, and the index of the call must be taken between them.
        std::function<void(PlayerInsight&, DoneCallback)> start;
        std::function<void(FakeTransport&, std::size_t)> answer;
    };
    const Case cases[] = {
        {"PlayerInsight.playerInsightRefresh",
         [](PlayerInsight& p, DoneCallback cb) { p.refresh(cb); },
         [](FakeTransport& t, std::size_t i) {
             t.respondOutput(i, m::PlayerInsightRefreshOutput());
         }},
        {"PlayerInsight.playerInsightSetSegments",
         [](PlayerInsight& p, DoneCallback cb) { p.setSegments({"a:1"}, cb); },
         [](FakeTransport& t, std::size_t i) {
             t.respondOutput(i, m::PlayerInsightSetSegmentsOutput());
         }},
        {"PlayerInsight.playerInsightTrackInvitedBy",
         [](PlayerInsight& p, DoneCallback cb) { p.trackInvitedBy("f", "c", cb); },
         [](FakeTransport& t, std::size_t i) {
             t.respondOutput(i, m::PlayerInsightTrackInvitedByOutput());
         }},
        {"PlayerInsight.playerInsightTrackEvents",
         [](PlayerInsight& p, DoneCallback cb) {
             p.trackEvents({"a", 1}, cb);
         },
         [](FakeTransport& t, std::size_t i) {
             t.respondOutput(i, m::PlayerInsightTrackEventsOutput());
         }},
        {"PlayerInsight.playerInsightTrackExternalPayment",
         [](PlayerInsight& p, DoneCallback cb) { p.trackExternalPayment("EUR", 5, cb); },
         [](FakeTransport& t, std::size_t i) {
             t.respondOutput(i, m::PlayerInsightTrackExternalPaymentOutput());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        c.start(insight(), [] { throw std::runtime_error("callback broke"); });
        // Taken before the answer, because reporting the exception adds a post and last() would
        // then name the error-log record.
        const std::size_t call = last();
        EXPECT_THROW(c.answer(*transport, call), std::runtime_error);
        // In the first case the sign-in is post 0, the refresh post 1 and the record post 2, which
        // makes three posts, or call + 2.
        ASSERT_EQ(transport->posts.size(), call + 2) << "one error-log record";
        EXPECT_EQ(lastPost().url, "http://127.0.0.1:8180/api/50");
        const auto record = lastPost().args<m::WriteErrorArgs>();
        EXPECT_EQ(record.details(), "callback broke");
        EXPECT_EQ(record.stacktrace(), std::string("In callback handler for ") + c.label);
    }
}

TEST_F(PlayerInsightTest, AnAnswerAfterTheClientIsGoneIsDropped) {
    insight().refresh(countCalls());
    const std::size_t call = last();
    client.reset();
    m::PlayerInsightRefreshOutput output;
    *output.mutable_state() = stateOf(1, {});
    EXPECT_NO_THROW(transport->respondOutput(call, output));
    // The callback still runs once without a client; only the state in the answer has no receiver
    // any more.
    EXPECT_EQ(callbacks, 1);
}

TEST_F(PlayerInsightTest, AClientOfANewSignInStartsFromItsOwnState) {
    // This copy keeps the first client alive when signIn resets the member, so both can be read
    // side by side and must not share a state.
    const auto first = client;
    signIn(stateOf(8, {{"level", "1"}}));
    EXPECT_EQ(first->playerInsight().playersOnline(), 57);
    EXPECT_EQ(insight().playersOnline(), 8);
    EXPECT_EQ(insight().getSegment("level"), "1");
}

}  // namespace
}  // namespace velloro
