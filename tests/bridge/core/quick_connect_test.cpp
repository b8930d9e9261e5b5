/*
 * Drives the quick-connect sign-ins from call to callback without a real network. A test makes a
 * call, reads the request that the fixture's fake transport stored in posts, then answers it by
 * index with a protobuf output or error. The answer runs the callbacks handed to the call, which
 * fill fixture members such as client and errors. Popup sign-ins post nothing in these tests: they
 * go through popupHost, which records the opened page and its form fields and holds the receiver
 * that the tests call as the popup would. Much of the coverage is about optional arguments, since
 * a callback may stand in an earlier slot than its declared one.
 */
#include <gtest/gtest.h>

#include "SessionFixture.h"
#include "bridge/QuickConnect.h"
#include "bridge/generated/VelloroRegistrationError.h"
#include "bridge/generated/messages/connect.pb.h"

namespace velloro {
namespace {

using namespace velloro::messages;

class QuickConnectTest : public testing::SessionFixture {};

// An empty string and a skipped argument are different things here: "" is a value and goes on the
// wire as a present field, while Arg{} leaves its field out.
TEST_F(QuickConnectTest, FacebookWithAnEmptyPartnerIdWritesItAndNoSegments) {
    Velloro::quickConnect().facebookOAuthConnect(stage, "g1", "fbtoken", "", Arg{},
                                                 facebookCallback(), errorCallback());
    // The tag byte of field 3 with a length-delimited value is (3 << 3) | 2 = 0x1a, and 0x00 is
    // the length of the empty string. The explicit size of 2 keeps the zero byte in the search
    // text, which would otherwise end at it. Using at(0) makes a missing request throw, so the
    // plain posts[0] further down is known to exist.
    const std::string& body = transport->posts.at(0).body;
    // field 3 as an empty string, and no field 4
    EXPECT_NE(body.find(std::string("\x1a\x00", 2)), std::string::npos);
    const auto args = transport->posts[0].args<FacebookOAuthConnectArgs>();
    EXPECT_TRUE(args.has_partner_id());
    EXPECT_EQ(args.partner_id(), "");
    EXPECT_EQ(args.player_insight_segments_size(), 0);
    EXPECT_EQ(args.access_token(), "fbtoken");
    EXPECT_EQ(args.client_api(), "zor-test");

    FacebookOAuthConnectOutput output;
    output.set_token("t");
    output.set_user_id("fb100");
    output.set_facebook_user_id("100");
    output.set_partner_id("pp");
    // The index picks the stored request being answered. The answer runs the Facebook callback,
    // which is what sets client and facebookUserId.
    transport->respondOutput(0, output);
    ASSERT_TRUE(client);
    EXPECT_EQ(client->connectUserId(), "fb100");
    EXPECT_EQ(client->partnerId(), "pp");
    EXPECT_EQ(facebookUserId, "100");
}

// The callback stands where the partner id would be, so both optional values count as skipped and
// the next function is taken as the error callback.
TEST_F(QuickConnectTest, FacebookWithTwoFunctionsAfterTheTokenSkipsBothOptionals) {
    Velloro::quickConnect().facebookOAuthConnect(stage, "g1", "fbtoken", facebookCallback(),
                                                 errorCallback());
    const auto args = transport->posts.at(0).args<FacebookOAuthConnectArgs>();
    EXPECT_FALSE(args.has_partner_id());
    EXPECT_EQ(args.player_insight_segments_size(), 0);
    FacebookOAuthConnectError error;
    // Code 12 alone decides the error type checked below; the message text plays no part in it.
    error.set_error_code(12);
    error.set_message("refused");
    transport->respondError(0, error);
    // A fatal check, because errors[0] on an empty vector would be undefined behaviour.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].type() == VelloroError::InvalidAuth());
    EXPECT_FALSE(client);
}

// Both optional slots are filled and the error callback is left off, so this is the full form with
// just its last argument missing.
TEST_F(QuickConnectTest, FacebookWithSegmentsSendsEachOne) {
    Velloro::quickConnect().facebookOAuthConnect(stage, "g1", "tok", "p", TextList{"a", "b"},
                                                 facebookCallback());
    const auto args = transport->posts.at(0).args<FacebookOAuthConnectArgs>();
    ASSERT_EQ(args.player_insight_segments_size(), 2);
    EXPECT_EQ(args.player_insight_segments(1), "b");
}

// Only the segments are skipped here, so the two functions move up by one slot and the texts
// before them must keep their places.
TEST_F(QuickConnectTest, SimpleConnectTakesAFunctionInTheSegmentsSlot) {
    Velloro::quickConnect().simpleConnect(stage, "g1", "ann", "secret", clientCallback(),
                                          errorCallback());
    EXPECT_EQ(transport->posts.at(0).url, "http://127.0.0.1:8180/api/400");
    const auto args = transport->posts[0].args<SimpleConnectArgs>();
    EXPECT_EQ(args.username_or_email(), "ann");
    EXPECT_EQ(args.password(), "secret");
    SimpleConnectError error;
    // No message is set: the code is enough to find InvalidPassword.
    error.set_error_code(23);
    transport->respondError(0, error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].type() == VelloroError::InvalidPassword());
}

// The output in this test carries just a user id, so the client's partner id has to come out as an
// empty string.
TEST_F(QuickConnectTest, KongregateClientsHaveAnEmptyPartnerId) {
    Velloro::quickConnect().kongregateConnect(stage, "g1", "kuser", "ktoken", clientCallback());
    EXPECT_EQ(transport->posts.at(0).url, "http://127.0.0.1:8180/api/412");
    KongregateConnectOutput output;
    output.set_user_id("k1");
    transport->respondOutput(0, output);
    ASSERT_TRUE(client);
    EXPECT_EQ(client->partnerId(), "");
}

// After the email come two skipped captcha arguments and the extra data; the callbacks then stand
// in the slots of the partner id and the segments. The second call fills all five optional slots
// with Arg{}, so both the short and the full form are covered.
TEST_F(QuickConnectTest, ARefusedRegistrationDeliversTheComplaints) {
    Velloro::quickConnect().simpleRegister(stage, "g1", "ann", "pw", "ann@example.org", Arg{},
                                           Arg{}, ValueMap{{"level", Value(3)}}, clientCallback(),
                                           errorCallback());
    const auto args = transport->posts.at(0).args<SimpleRegisterArgs>();
    ASSERT_EQ(args.extra_data_size(), 1);
    // The integer 3 travels as the text "3".
    EXPECT_EQ(args.extra_data(0).value(), "3");
    EXPECT_FALSE(args.has_partner_id());
    EXPECT_FALSE(args.has_captcha_key());

    SimpleRegisterError error;
    error.set_error_code(24);
    error.set_message("bad");
    error.set_username_error("The username is already taken");
    error.set_captcha_error("wrong");
    transport->respondError(0, error);
    ASSERT_EQ(errors.size(), 1u);
    // the error callback holds a copy of the base; the fixture keeps it by value, so look
    // again through a callback that keeps the registration error itself
    Velloro::quickConnect().simpleRegister(
        stage, "g1", "ann", "pw", "e", Arg{}, Arg{}, Arg{}, Arg{}, Arg{}, clientCallback(),
        ErrorCallback([](const VelloroError& e) {
            // The callback's parameter is a reference to the base, so the concrete type survives
            // until something copies it. The pointer form of dynamic_cast gives null on a
            // mismatch, which the next check reports instead of ending in an exception.
            const auto* registration = dynamic_cast<const VelloroRegistrationError*>(&e);
            ASSERT_NE(registration, nullptr);
            EXPECT_EQ(registration->usernameError(), "The username is already taken");
            // The password complaint was never set in the message, and a complaint that is not set
            // reads as an empty string.
            EXPECT_EQ(registration->passwordError(), "");
            EXPECT_EQ(registration->captchaError(), "wrong");
        }));
    // This is the second request of the test, hence index 1; the same error message is used for
    // both answers.
    transport->respondError(1, error);
}

// Neither call takes a stage, and neither yields a client: one callback receives two texts, the
// other receives nothing.
TEST_F(QuickConnectTest, CaptchaAndRecoveryBelongToTheGeneratedLayer) {
    // The callback captures both by reference and runs when the answer is given, so they have to
    // outlive the call itself.
    std::string key, url;
    Velloro::quickConnect().simpleGetCaptcha(
        "g1", 100, 50, CaptchaCallback([&](const std::string& k, const std::string& u) {
            key = k;
            url = u;
        }));
    const auto args = transport->posts.at(0).args<SimpleGetCaptchaArgs>();
    // Width and height differ on purpose of the check: swapped arguments would show up as 50 and
    // 100.
    EXPECT_EQ(args.width(), 100);
    EXPECT_EQ(args.height(), 50);
    SimpleGetCaptchaOutput output;
    output.set_captcha_key("ck");
    output.set_captcha_image_url("http://x/c.png");
    transport->respondOutput(0, output);
    EXPECT_EQ(key, "ck");
    EXPECT_EQ(url, "http://x/c.png");

    bool recovered = false;
    Velloro::quickConnect().simpleRecoverPassword("g1", "ann",
                                                  DoneCallback([&] { recovered = true; }));
    EXPECT_EQ(transport->posts.at(1).url, "http://127.0.0.1:8180/api/406");
    // An output with no fields set is still a success and is enough to run the done callback.
    transport->respondOutput(1, SimpleRecoverPasswordOutput());
    EXPECT_TRUE(recovered);
}

// The leading @ marks a legacy id. It is dropped and the rest becomes a path part, so "@abc" opens
// popup.test/fb/abc/, while an ordinary id such as "g1" becomes a host prefix, g1.popup.test/fb/.
TEST_F(QuickConnectTest, PopupWithALegacyGameIdUsesTheLegacyPage) {
    Velloro::quickConnect().facebookOAuthConnectPopup(stage, "@abc", "_blank",
                                                      TextList{"email", "user_friends"},
                                                      clientCallback(), errorCallback());
    EXPECT_EQ(popupHost->openedUrl, "http://popup.test/fb/abc/_fb_quickconnect_oauth");
    EXPECT_EQ(popupHost->openedWindow, "_blank");
    // The list is joined with commas and no spaces.
    EXPECT_EQ(popupHost->field("req_perms"), "email,user_friends");
    EXPECT_EQ(popupHost->field("clientapi"), "zor-test");
    EXPECT_EQ(popupHost->field("playerinsightsegments"), "");
    // The communication id is made anew for a call, so the expected name is built from the field
    // that was sent, not from a fixed text. The popup's answer finds its way back through this
    // name.
    EXPECT_EQ(popupHost->receiverName, "_facebook_" + popupHost->field("communicationId"));

    // Both callbacks and all the optional lists are left out, which must still open the page.
    Velloro::quickConnect().facebookOAuthConnectPopup(stage, "g1", "w");
    EXPECT_EQ(popupHost->openedUrl, "http://g1.popup.test/fb/_fb_quickconnect_oauth");
}

TEST_F(QuickConnectTest, PopupRefusesAGameIdWithBrackets) {
    // Every optional slot is filled, if only with an empty value, so that the error callback
    // stands in its last declared position and receives the refusal.
    Velloro::quickConnect().facebookOAuthConnectPopup(stage, "[gameid]", "w", Arg{}, Arg{}, Arg{},
                                                      PopupClientCallback{}, errorCallback());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].code(), 1);
    EXPECT_EQ(errors[0].message(),
              "The Velloro Game id \"[gameid]\" contains invalid characters, did you insert your "
              "game id?");
    // The id is checked before the popup is opened, so a refused id leaves no window behind.
    EXPECT_TRUE(popupHost->openedUrl.empty());
}

// The popup's callback gets two extra texts besides the client. They come from the first and
// second members of the sign-in, in that order.
TEST_F(QuickConnectTest, PopupCallBackMakesTheClientOnlyWithItsOwnCommunicationId) {
    std::string first, second;
    Velloro::quickConnect().facebookOAuthConnectPopup(
        stage, "g1", "w", Arg{},
        PopupClientCallback(
            [&](std::shared_ptr<Client> c, const std::string& a, const std::string& b) {
                client = std::move(c);
                first = a;
                second = b;
            }),
        errorCallback());
    // Fatal, since calling an empty std::function would throw.
    ASSERT_TRUE(popupHost->receiver);

    PopupSignIn signIn;
    // A sign-in with a foreign id is ignored even though it carries a token: no client is made,
    // and the receiver stays usable for the matching sign-in below.
    signIn.communicationId = "guessed";
    signIn.token = "t";
    popupHost->receiver(signIn);
    EXPECT_FALSE(client);

    signIn.communicationId = popupHost->field("communicationId");
    signIn.first = "one";
    signIn.second = "two";
    signIn.userId = "fb7";
    // Numbers arrive from the popup as text; "-1" has to keep its sign when it is parsed.
    signIn.playersOnline = "-1";
    // Segments are split at the commas and then at the colon, so "a:1,b:2" gives the pairs a = 1
    // and b = 2 in the order sent.
    signIn.segments = "a:1,b:2";
    popupHost->receiver(signIn);
    ASSERT_TRUE(client);
    EXPECT_EQ(first, "one");
    EXPECT_EQ(second, "two");
    EXPECT_EQ(client->connectUserId(), "fb7");
    const PlayerInsightState& state = client->playerInsightState();
    EXPECT_EQ(state.players_online(), -1);
    ASSERT_EQ(state.segments_size(), 2);
    EXPECT_EQ(state.segments(0).key(), "a");
    EXPECT_EQ(state.segments(0).value(), "1");
    EXPECT_EQ(state.segments(1).key(), "b");
    EXPECT_EQ(state.segments(1).value(), "2");
    // The permission is gone because this sign-in made a badge, and making one uses it up.
    EXPECT_FALSE(Minilogo::showLogo());  // branding defaults to shown
}

TEST_F(QuickConnectTest, StageErrorsReachOnlyAnErrorCallbackInTheLastDeclaredPosition) {
    // With both optional slots filled by Arg{}, the error callback is in its declared place. The
    // stage check then reports code 2 with the type GeneralError, although the code table maps 2
    // to InternalError.
    Velloro::quickConnect().facebookOAuthConnect(detached, "g1", "tok", Arg{}, Arg{},
                                                 facebookCallback(), errorCallback());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].code(), 2);
    EXPECT_TRUE(errors[0].type() == VelloroError::GeneralError());

    // in the skipped form the error callback sits in the segments slot, so the error is raised
    EXPECT_THROW(Velloro::quickConnect().facebookOAuthConnect(detached, "g1", "tok",
                                                              facebookCallback(), errorCallback()),
                 VelloroError);
    // Still the one error from the first call, so the raised one was not delivered as well. No
    // request was posted for either call, as the stage is checked first.
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_TRUE(transport->posts.empty());
}

TEST_F(QuickConnectTest, TooManyArgumentsAreAnError) {
    // The call has four slots: game id, user name, done callback and error callback. The empty
    // callbacks still occupy theirs, so "extra" is a fifth argument and is refused.
    EXPECT_THROW(Velloro::quickConnect().simpleRecoverPassword("g1", "ann", DoneCallback{},
                                                               ErrorCallback{}, "extra"),
                 VelloroError);
}

TEST(CommunicationId, TimeThenRandomWithoutLeadingZeros) {
    // The two numbers are written in decimal and joined without padding: 1700000000123 and 42 give
    // "170000000012342".
    EXPECT_EQ(QuickConnect::makeCommunicationId(1700000000123, 42), "170000000012342");
    // A zero still contributes its one digit.
    EXPECT_EQ(QuickConnect::makeCommunicationId(5, 0), "50");
}

}  // namespace
}  // namespace velloro
