/*
 * Exercises the static entry point: signing in, sharing one implementation, the logo badge and
 * GameFS addresses, and also the text form of the system information. A sign-in leaves a post on
 * the fake transport; the test answers it by index, and the outcome reaches client or errors
 * through the fixture's callbacks. Arguments are loosely typed and optional ones can be left out,
 * so several tests check where an argument or an error ends up. The implementation outlives a
 * single call, so the sharing test has to start without one.
 */
#include <gtest/gtest.h>

#include "SessionFixture.h"
#include "bridge/Velloro.h"
#include "bridge/generated/messages/connect.pb.h"
#include "bridge/utils/Utilities.h"

namespace velloro {
namespace {

using messages::ConnectArgs;
using messages::ConnectOutput;

class EntryPoint : public testing::SessionFixture {};

TEST_F(EntryPoint, CannotBeInstantiated) {
    try {
        // The constructor can be called but throws, so this rule is enforced at run time and not
        // by the compiler.
        Velloro entry;
        FAIL() << "made an instance";
    } catch (const VelloroError& error) {
        EXPECT_EQ(error.message(), "You cannot create an instance of the Velloro class!");
    }
}

TEST_F(EntryPoint, TheFirstCallMakesTheImplementationAndLaterOnesShareIt) {
    EXPECT_FALSE(Velloro::hasImplementation());
    Velloro::connect(stage, "g1", "public", "u", "auth", clientCallback(), errorCallback());
    ASSERT_TRUE(Velloro::hasImplementation());
    // The address is taken after the first call and compared after a quick connect, which proves
    // that both ways in use the same object.
    bridge::Velloro* first = &Velloro::implementation();
    Velloro::quickConnect().facebookOAuthConnect(stage, "g1", "fbtoken", "", TextList{},
                                                 facebookCallback(), errorCallback());
    EXPECT_EQ(&Velloro::implementation(), first);
    ASSERT_EQ(transport->posts.size(), 2u);
    EXPECT_EQ(transport->posts[0].url, "http://127.0.0.1:8180/api/10");
    EXPECT_EQ(transport->posts[1].url, "http://127.0.0.1:8180/api/418");
}

TEST_F(EntryPoint, ConnectWithBothOptionalsSkipped) {
    // The callbacks stand where the partner id and the segments would be. They must still be taken
    // as callbacks, which leaves both optional fields unset in the request.
    Velloro::connect(stage, "g1", "public", "u", "auth", clientCallback(), errorCallback());
    const auto args = transport->posts.at(0).args<ConnectArgs>();
    EXPECT_FALSE(args.has_partner_id());
    EXPECT_EQ(args.player_insight_segments_size(), 0);
    EXPECT_EQ(args.client_api(), "zor-test");
    EXPECT_EQ(args.game_id(), "g1");

    ConnectOutput output;
    output.set_token("session-token");
    output.set_user_id("simple42");
    output.set_partner_id("p");
    transport->respondOutput(0, output);
    ASSERT_TRUE(client);
    EXPECT_EQ(client->connectUserId(), "simple42");
    EXPECT_EQ(client->partnerId(), "p");
    EXPECT_EQ(client->toString(), "[Velloro Client]");
    EXPECT_TRUE(errors.empty());

    // the session channel carries the sign-in's token; the pre-session one does not
    client->errorLog().writeError("e", "d", "s");
    EXPECT_EQ(transport->posts.at(1).header("playertoken"), "session-token");
}

TEST_F(EntryPoint, ConnectFailureReachesTheSecondFunction) {
    Velloro::connect(stage, "g1", "public", "u", "auth", clientCallback(), errorCallback());
    messages::ConnectError error;
    error.set_error_code(10);
    error.set_message("no such game");
    transport->respondError(0, error);
    EXPECT_FALSE(client);
    ASSERT_EQ(errors.size(), 1u);
    // Error code 10 becomes the type UnknownGame, while the backend's own text is kept as the
    // message.
    EXPECT_TRUE(errors[0].type() == VelloroError::UnknownGame());
    EXPECT_EQ(errors[0].message(), "no such game");
}

TEST_F(EntryPoint, ConnectWithAPartnerIdAndTwoFunctionsSkipsOnlyTheSegments) {
    Velloro::connect(stage, "g1", "public", "u", "auth", "partner", clientCallback(),
                     errorCallback());
    const auto args = transport->posts.at(0).args<ConnectArgs>();
    EXPECT_EQ(args.partner_id(), "partner");
    EXPECT_EQ(args.player_insight_segments_size(), 0);
    // An answer with no field set is still a success and gives a client.
    transport->respondOutput(0, ConnectOutput());
    EXPECT_TRUE(client);
}

TEST_F(EntryPoint, ADetachedStageFailsAtTheErrorCallbackAsAPlainError) {
    // The first handle is a display object that is not on the stage, the second is empty; both end
    // in the same error. Clearing errors lets the size check count one round only.
    for (const StageHandle& handle : {displayStage(detached), StageHandle()}) {
        errors.clear();
        // The two Arg{} fill the partner id and segments places, which puts the error callback in
        // the last declared position. The failure is delivered there instead of being raised.
        Velloro::connect(handle, "g1", "public", "u", "auth", Arg{}, Arg{}, clientCallback(),
                         errorCallback());
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].message(), "Parsed stage is not attached to document stage");
        EXPECT_EQ(errors[0].code(), 2);
        EXPECT_TRUE(errors[0].type() == VelloroError::GeneralError());
    }
    // The stage is checked before anything is sent.
    EXPECT_TRUE(transport->posts.empty());
}

TEST_F(EntryPoint, ADetachedStageIsRaisedWithoutAnErrorCallbackInTheLastPosition) {
    // an error callback in the callback slot is not in the last declared position
    EXPECT_THROW(
        Velloro::connect(detached, "g1", "public", "u", "auth", clientCallback(), errorCallback()),
        VelloroError);
    EXPECT_TRUE(errors.empty());
    // With an attached stage the callbacks can be left out altogether.
    EXPECT_NO_THROW(Velloro::connect(onStage, "g1", "public", "u", "auth"));
}

TEST_F(EntryPoint, ArgumentsOfTheWrongKindArriveAsPlainErrors) {
    // The number 42 stands in for the game id, a list for the partner id and 3.0 for the success
    // callback. The error callback is in its full position, so the failure reaches it and no
    // request goes out.
    Velloro::connect(stage, 42, "public", "u", "auth", TextList{"a"}, Arg{}, Arg(3.0),
                     errorCallback());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].type() == VelloroError::GeneralError());
    EXPECT_TRUE(transport->posts.empty());
}

TEST_F(EntryPoint, ShowLogoAlwaysAddsABadgeWhileASignInAddsOnlyOne) {
    ConnectOutput output;
    output.set_show_branding(true);
    Velloro::connect(stage, "g", "c", "u", "a", clientCallback());
    Velloro::connect(stage, "g", "c", "u", "a", clientCallback());
    // Both sign-ins are pending before either is answered. This flag is true until the first
    // answer that asks for branding and false after it, so the second answer has to cope with a
    // badge that is already there.
    EXPECT_TRUE(Minilogo::showLogo());
    transport->respondOutput(0, output);
    EXPECT_FALSE(Minilogo::showLogo());
    EXPECT_NO_THROW(transport->respondOutput(1, output));
    // An explicit request still goes through after the sign-in has used up its turn; only the
    // detached stage makes it raise.
    EXPECT_NO_THROW(Velloro::showLogo(stage, "BR"));
    EXPECT_THROW(Velloro::showLogo(detached, "BR"), VelloroError);
}

TEST_F(EntryPoint, GameFSAddressesNeedAnAbsolutePath) {
    const SimpleGameFS files = Velloro::gameFS("g1");
    // The path is appended as given to the host, /r/ and the game id, which is why it must bring
    // its own leading slash.
    EXPECT_EQ(files.getURL("/img/a.png"), "http://static.test/r/g1/img/a.png");
    try {
        files.getURL("img/a.png");
        FAIL() << "no error";
    } catch (const VelloroError& error) {
        EXPECT_EQ(error.code(), 0);
        EXPECT_EQ(error.message(),
                  "GameFS paths must be absolute and start with a slash (/). IE "
                  "Velloro.gameFS(\"[gameid]\").getURL(\"/folder/file.extention\")");
    }
}

TEST(SystemInformation, KeysOnlyForTrueValuesInTheBackendOrder) {
    platform::runtime::SystemInfo info;
    info.cpuArchitecture = "x86_64";
    // False, an empty text and 0 leave no pair, so isDebugger, os and screenDPI are missing from
    // the expected list.
    info.isDebugger = false;
    info.language = "pt";
    info.os = "";
    info.pixelAspectRatio = 1;
    info.screenDPI = 0;
    info.screenResolutionX = 1920;
    info.screenResolutionY = 1080;
    info.version = "1.2";
    const Utilities::Pairs pairs = Utilities::systemInfo(info);
    const Utilities::Pairs expected = {{"cpuArchitecture", "x86_64"}, {"language", "pt"},
                                       {"pixelAspectRatio", "1"},     {"screenResolutionX", "1920"},
                                       {"screenResolutionY", "1080"}, {"version", "1.2"}};
    EXPECT_EQ(pairs, expected);
    info.isDebugger = true;
    // Once true, isDebugger takes index 1, between cpuArchitecture and language: its place is
    // fixed and does not depend on when the field was set.
    EXPECT_EQ(Utilities::systemInfo(info)[1],
              (std::pair<std::string, std::string>{"isDebugger", "true"}));
    // A colon joins a name to its value and @|@ separates the pairs, with none after the last.
    EXPECT_EQ(Utilities::systemInfoText({{"a", "1"}, {"b", "x"}}), "a:1@|@b:x");
}

}  // namespace
}  // namespace velloro
