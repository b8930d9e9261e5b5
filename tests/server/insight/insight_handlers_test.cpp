/*
 * Calls the player insight methods through the server's API and checks the answers, the refusal
 * codes and the stored records. A sign-in gives a token, and later calls pass it to act for that
 * player. Segments are compared as ordered key and value pairs, so their order is tested along
 * with their content. Tracking calls are checked by reading the records back through a store
 * opened on the server's own storage. Time moves only when a test advances the clock.
 */
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "bridge/generated/messages/playerinsight.pb.h"
#include "server/insight/InsightStore.h"
#include "tests/server/SignInHelpers.h"

namespace devserver::testing {
namespace {

namespace messages = velloro::messages;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// Keeps the order of the answer, so two equal results also agree in order. A segment sent without
// a colon has an empty value: "vip" becomes {"vip", ""}.
Pairs pairsOf(const messages::PlayerInsightState& state) {
    Pairs pairs;
    for (const auto& pair : state.segments()) {
        pairs.emplace_back(pair.key(), pair.value());
    }
    return pairs;
}

// Copies the texts unchecked, so that malformed segments reach the server and are judged there.
messages::PlayerInsightSetSegmentsArgs segmentsArgs(const std::vector<std::string>& segments) {
    messages::PlayerInsightSetSegmentsArgs args;
    for (const std::string& segment : segments) {
        args.add_segments(segment);
    }
    return args;
}

class InsightHandlersTest : public ServerTest {
  protected:
    // Signs the user in with these segments; returns the output.
    messages::ConnectOutput signIn(const std::string& userId,
                                   const std::vector<std::string>& segments = {}) {
        auto args = connectArgs(userId);
        for (const std::string& segment : segments) {
            args.add_player_insight_segments(segment);
        }
        const ApiAnswer answer = call(method::kConnect, args);
        // A fatal assertion cannot be used in a function that returns a value, so a failed sign-in
        // is recorded here and the test runs on.
        EXPECT_TRUE(answer.success);
        return answer.as<messages::ConnectOutput>();
    }

    messages::PlayerInsightState refresh(const std::string& token) {
        const ApiAnswer answer =
            call(method::kPlayerInsightRefresh, messages::PlayerInsightRefreshArgs(), token);
        EXPECT_TRUE(answer.success);
        return answer.as<messages::PlayerInsightRefreshOutput>().state();
    }

    // Runs read against the server's own database and hands its result out of the storage
    // callback. The store lives only inside that callback, so read must return a value that stands
    // on its own, not something that points into the store.
    template <typename Read>
    auto stored(const std::string& userId, Read read) {
        // The type is worked out from the call without running it. It has to be default
        // constructible, because the result exists before the callback assigns it.
        decltype(read(std::declval<InsightStore&>(), InsightPlayer{})) result{};
        server.withStorage([&](Storage& storage) {
            InsightStore store(storage.database());
            result = read(store, InsightPlayer{"zor-local", userId});
        });
        return result;
    }
};

TEST_F(InsightHandlersTest, SignInSegmentsAreKeptForRefreshesAndLaterSignIns) {
    const auto first = signIn("alice", {"level:3", "vip"});
    EXPECT_EQ(pairsOf(first.player_insight_state()), (Pairs{{"level", "3"}, {"vip", ""}}));
    EXPECT_EQ(first.player_insight_state().players_online(), 1);

    // Bob signs in without segments, which must leave alice's alone and raise the online count
    // from 1 to 2.
    signIn("bob");
    EXPECT_EQ(pairsOf(refresh(first.token())), (Pairs{{"level", "3"}, {"vip", ""}}));
    EXPECT_EQ(refresh(first.token()).players_online(), 2);

    // "vip" is not sent this time but is still expected below: a sign-in merges its segments into
    // the stored ones and does not replace the set.
    const auto again = signIn("alice", {"level:4", "bad:\x01"});
    EXPECT_EQ(pairsOf(again.player_insight_state()), (Pairs{{"level", "4"}, {"vip", ""}}))
        << "a segment that does not parse is skipped, the sign-in goes through";
}

TEST_F(InsightHandlersTest, PlayersOnlineCountsThoseSignedInWithinTheWindow) {
    const std::string alice = signIn("alice").token();
    // Alice's sign-in is 10 minutes old at the first count and still within the window. Bob signs
    // in twice but counts once, which gives 2.
    advanceClock(10 * 60 * 1000);
    signIn("bob");
    signIn("bob");
    EXPECT_EQ(refresh(alice).players_online(), 2);
    // Now alice's sign-in is 16 minutes old and bob's is 6, so only bob counts. Alice's refresh 6
    // minutes ago did not renew her place: sign-ins count, refreshes do not.
    advanceClock(6 * 60 * 1000);
    EXPECT_EQ(refresh(alice).players_online(), 1);
}

TEST_F(InsightHandlersTest, SetSegmentsChangesValuesInPlaceAndAnswersTheWholeState) {
    const std::string token = signIn("alice", {"level:3", "vip"}).token();
    const ApiAnswer answer =
        call(method::kPlayerInsightSetSegments, segmentsArgs({"country:br", "level:5"}), token);
    ASSERT_TRUE(answer.success);
    const auto state = answer.as<messages::PlayerInsightSetSegmentsOutput>().state();
    // "level" keeps its first place with the new value, "vip" was not sent and stays, and the new
    // key "country" goes to the end although it was sent first.
    EXPECT_EQ(pairsOf(state), (Pairs{{"level", "5"}, {"vip", ""}, {"country", "br"}}));
    EXPECT_EQ(state.players_online(), 1);
    EXPECT_EQ(pairsOf(refresh(token)), pairsOf(state));
    EXPECT_TRUE(pairsOf(signIn("bob").player_insight_state()).empty()) << "segments are per player";
}

TEST_F(InsightHandlersTest, RefusedSegmentChangesChangeNothing) {
    const std::string token = signIn("alice", {"level:3"}).token();
    // 51 segments, one more than the call of 50 that is accepted below.
    std::vector<std::string> tooMany;
    for (int i = 0; i < 51; ++i) {
        tooMany.push_back("k" + std::to_string(i) + ":v");
    }
    std::vector<std::string> pastTheLimit;
    for (int i = 0; i < 50; ++i) {
        pastTheLimit.push_back("k" + std::to_string(i));
    }
    // Adds k0 to k49 to the existing "level", 51 in all. The answer is not looked at here; the
    // count on the next line stops the test if the call failed.
    call(method::kPlayerInsightSetSegments, segmentsArgs(pastTheLimit), token);
    ASSERT_EQ(refresh(token).segments_size(), 51);
    pastTheLimit = {"level:9"};
    for (int i = 0; i < 50; ++i) {
        pastTheLimit.push_back("m" + std::to_string(i));
    }
    struct Case {
        const char* name;
        std::vector<std::string> segments;
        int code;
    };
    // Several cases open with the valid "level:9". A server that applied segments one by one until
    // it met the bad one would leave 9 behind. Badly formed segments expect code 90, too many of
    // them code 8.
    const Case cases[] = {
        {"empty key", {"level:9", ":x"}, 90},
        {"empty text", {"level:9", ""}, 90},
        {"control character", {"level:9", "a\tb:1"}, 90},
        {"value not UTF-8", {"level:9", "a:\xff"}, 90},
        {"key too long", {"level:9", std::string(101, 'k')}, 90},
        {"too many in one call", tooMany, 8},
        {"past the player's limit", pastTheLimit, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ApiAnswer answer =
            call(method::kPlayerInsightSetSegments, segmentsArgs(c.segments), token);
        EXPECT_EQ(errorOf(answer).code, c.code);
        // "level" was stored first, at sign-in, so it is segment 0, and 3 is its value from then.
        EXPECT_EQ(refresh(token).segments(0).value(), "3");
    }
}

TEST_F(InsightHandlersTest, TrackingRecordsAreStoredInOrderForTheSignedInPlayer) {
    const std::string token = signIn("alice").token();
    messages::PlayerInsightTrackEventsArgs events;
    // The values include 0 and a negative number, which must be stored as they are and not taken
    // for missing. Pairs holds text, hence the conversion to a number below.
    for (const auto& [type, value] : Pairs{{"level", "3"}, {"win", "0"}, {"level", "-2"}}) {
        auto* event = events.add_events();
        event->set_event_type(type);
        event->set_value(std::stoi(value));
    }
    EXPECT_TRUE(call(method::kPlayerInsightTrackEvents, events, token).success);

    // The channel is left unset on purpose: the call must succeed without it, and the record is
    // expected to hold an empty text.
    messages::PlayerInsightTrackInvitedByArgs invited;
    invited.set_inviting_user_id("bob");
    EXPECT_TRUE(call(method::kPlayerInsightTrackInvitedBy, invited, token).success);

    messages::PlayerInsightTrackExternalPaymentArgs paid;
    paid.set_currency("USD");
    paid.set_amount(499);
    EXPECT_TRUE(call(method::kPlayerInsightTrackExternalPayment, paid, token).success);

    const auto storedEvents =
        stored("alice", [](InsightStore& s, const InsightPlayer& p) { return s.events(p); });
    ASSERT_EQ(storedEvents.size(), 3u);
    EXPECT_EQ(storedEvents[0].eventType, "level");
    EXPECT_EQ(storedEvents[1].value, 0);
    EXPECT_EQ(storedEvents[2].value, -2);
    // The exact time can be expected because this test never advances the clock.
    EXPECT_EQ(storedEvents[2].createdMs, 1'700'000'000'000);

    const auto invitations =
        stored("alice", [](InsightStore& s, const InsightPlayer& p) { return s.invitations(p); });
    ASSERT_EQ(invitations.size(), 1u);
    EXPECT_EQ(invitations[0].invitingUserId, "bob");
    EXPECT_EQ(invitations[0].invitationChannel, "");

    const auto payments =
        stored("alice", [](InsightStore& s, const InsightPlayer& p) { return s.payments(p); });
    ASSERT_EQ(payments.size(), 1u);
    EXPECT_EQ(payments[0].currency, "USD");
    EXPECT_EQ(payments[0].amount, 499);
    // Nothing was tracked for bob, so an event found here would mean that records are not kept
    // apart by player.
    EXPECT_TRUE(
        stored("bob", [](InsightStore& s, const InsightPlayer& p) { return s.events(p); }).empty());
}

TEST_F(InsightHandlersTest, TrackingRefusesRecordsOutsideTheRules) {
    const std::string token = signIn("alice").token();
    messages::PlayerInsightTrackEventsArgs unnamed;
    // The first event is valid and the second is not, so the check at the end can tell a call
    // refused as a whole from one that stored events up to the bad one.
    unnamed.add_events()->set_event_type("ok");
    unnamed.add_events();  // no type
    messages::PlayerInsightTrackEventsArgs tooMany;
    // Each of these events has a type, so only their number can be the reason for the refusal.
    for (int i = 0; i < 1001; ++i) {
        tooMany.add_events()->set_event_type("e");
    }
    messages::PlayerInsightTrackInvitedByArgs nobody;
    nobody.set_invitation_channel("mail");
    // Each of the two payments breaks one rule only: this one has a currency but a negative
    // amount, the next a positive amount but no currency.
    messages::PlayerInsightTrackExternalPaymentArgs negative;
    negative.set_currency("USD");
    negative.set_amount(-1);
    messages::PlayerInsightTrackExternalPaymentArgs noCurrency;
    noCurrency.set_amount(5);

    struct Case {
        const char* name;
        int method;
        // A reference to the base class lets one table hold messages of different types. The
        // messages must outlive the table, so they are declared before it.
        const google::protobuf::Message& args;
    };
    const Case cases[] = {
        {"an event without a type", method::kPlayerInsightTrackEvents, unnamed},
        {"too many events", method::kPlayerInsightTrackEvents, tooMany},
        {"no inviting user", method::kPlayerInsightTrackInvitedBy, nobody},
        {"a negative payment", method::kPlayerInsightTrackExternalPayment, negative},
        {"no currency", method::kPlayerInsightTrackExternalPayment, noCurrency},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(errorOf(call(c.method, c.args, token)).code, 8);
    }
    EXPECT_TRUE(stored("alice", [](InsightStore& s, const InsightPlayer& p) { return s.events(p); })
                    .empty())
        << "a refused call stores none of its events";
}

TEST_F(InsightHandlersTest, EveryAnalyticsMethodNeedsASignedInPlayer) {
    // No token is passed, and each method gets the same empty message. For a signed-in player an
    // invitation without an inviting user is refused with 8, so code 3 shows that the sign-in is
    // checked before the arguments.
    for (int method : {method::kPlayerInsightRefresh, method::kPlayerInsightSetSegments,
                       method::kPlayerInsightTrackInvitedBy, method::kPlayerInsightTrackEvents,
                       method::kPlayerInsightTrackExternalPayment}) {
        SCOPED_TRACE(method);
        EXPECT_EQ(errorOf(call(method, messages::PlayerInsightRefreshArgs())).code, 3);
    }
}

}  // namespace
}  // namespace devserver::testing
