/*
 * Walks the sign-in chain of ZorConnPF one answer at a time: the network probe, the backend
 * request with the current token and, when that token is refused, the social client, whose session
 * starts the chain again with a new token. The fakes store the callbacks they receive, and a test
 * plays an answer by calling the stored one. An answer can be given only after the chain has asked
 * for it, so the order of calls in each test is part of what it checks. The services are installed
 * in ZorRoot, outside the fixture, and are reset after each test.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ZorAlert.h"
#include "ZorConnPF.h"
#include "ZorProfile.h"
#include "ZorRoot.h"
#include "bridge/Client.h"
#include "bridge/SessionValues.h"
#include "bridge/generated/VelloroError.h"
#include "bridge/utils/HttpTransport.h"

namespace zor {
namespace {

using platform::social::LoginView;
using platform::social::SocialFailure;
using platform::social::SocialSession;
using platform::social::SocialUser;

// A transport that never answers: the clients of these tests only need to exist.
class SilentTransport : public velloro::HttpTransport {
  public:
    void post(std::string, std::string, platform::runtime::HttpHeaders, OnResponse,
              OnFailure) override {}
};

// Disposing only sets a flag. That lets a test tell a view that was disposed from one whose
// pointer was merely dropped, a difference several tests depend on.
class FakeLoginView : public LoginView {
  public:
    void setErrorHandler(OnError onError) override { onError_ = std::move(onError); }
    void dispose() override { disposed_ = true; }
    bool disposed() const override { return disposed_; }
    // Plays an error of the view through the handler set last; without a handler it does nothing.
    void breakDown(int id) {
        if (onError_) {
            onError_(id, "broken");
        }
    }

  private:
    OnError onError_;
    bool disposed_ = false;
};

// A social client whose answers the test gives by hand.
class FakeSocial : public platform::social::SocialClient {
  public:
    // Keeps the app id and both callbacks without answering. A second call replaces the callbacks,
    // so initSession and initFailure belong to the newest request, while initialisedWith keeps
    // growing and counts the social rounds.
    void initialise(const std::string& appId, OnSession onSession, OnFailure onFailure) override {
        initialisedWith.push_back(appId);
        initSession = std::move(onSession);
        initFailure = std::move(onFailure);
    }
    // The view is also kept in views, so its disposed flag can still be read after the connection
    // has let go of its own pointer.
    std::shared_ptr<LoginView> makeLoginView() override {
        views.push_back(std::make_shared<FakeLoginView>());
        return views.back();
    }
    // Keeps the view as well, so a test can check that the login runs in the same view that
    // makeLoginView handed out.
    void logIn(std::shared_ptr<LoginView> view, OnSession onSession, OnFailure onFailure) override {
        loginView = view;
        loginSession = std::move(onSession);
        loginFailure = std::move(onFailure);
    }
    // Reports no session, so in these tests a session reaches the chain only when a test calls
    // initSession or loginSession.
    std::optional<SocialUser> currentSession() const override { return std::nullopt; }
    std::string pictureUrl(const std::string& userId, const std::string& type) const override {
        return "pic://" + userId + "/" + type;
    }
    // Counts the request and drops its callbacks; the test of the signed-out lists needs the count
    // to stay at 0.
    void graphRequest(const std::string&, const GraphParams&, OnGraph, OnFailure) override {
        ++graphRequests;
    }

    std::vector<std::string> initialisedWith;
    OnSession initSession;
    OnFailure initFailure;
    std::vector<std::shared_ptr<FakeLoginView>> views;
    std::shared_ptr<LoginView> loginView;
    OnSession loginSession;
    OnFailure loginFailure;
    int graphRequests = 0;
};

// The manager with fakes for the probe, the backend sign-in and the social client; every
// answer waits until the test gives it.
class SignInChainTest : public ::testing::Test {
  protected:
    SignInChainTest() {
        // The process id and the test's name make the folder unique, so test processes running
        // side by side do not write into each other's profile.
        dir_ = std::filesystem::temp_directory_path() /
               ("zor-online-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process ids are reused, so a folder left by an earlier run could otherwise give the new
        // profile old data.
        std::filesystem::remove_all(dir_);
        profile_ = std::make_shared<ZorProfile>(dir_);
        alert_ = std::make_shared<ZorAlert>();

        ZorConnPF::Services services;
        services.probeReachability = [this](const std::string& url,
                                            std::function<void(bool)> onStatus) {
            probedUrls.push_back(url);
            probe = std::move(onStatus);
        };
        services.facebookOAuthConnect =
            [this](velloro::StageHandle, const std::string& gameId, const std::string& token,
                   velloro::FacebookClientCallback onClient, velloro::ErrorCallback onError) {
                backendTokens.push_back(token);
                backendGameIds.push_back(gameId);
                backendOk = std::move(onClient);
                backendError = std::move(onError);
            };
        // The social fake is made by its member initialiser, which runs before this constructor
        // body, so it already exists here.
        services.social = social;
        conn_ = std::make_shared<ZorConnPF>(services);

        ZorSettings settings;
        settings.gameId = "zor-test";
        settings.facebookAppId = "app-7";
        settings.reachabilityUrl = "http://probe.test/health";
        ZorRoot::installServices(nullptr, profile_, conn_, nullptr, alert_, settings);
    }
    // Takes the services out of ZorRoot first, so the next test does not meet this one's objects,
    // and then deletes the folder. The error_code form of remove_all reports a failed removal
    // instead of throwing, which a destructor must not do.
    ~SignInChainTest() override {
        ZorRoot::resetServices();
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    // The counter goes up when the chain calls back, which the tests expect once after a
    // successful sign-in and not at all after a failure or a restart.
    void signIn() {
        conn_->velloroQuickConnect([this] { ++callbacks; });
    }
    std::shared_ptr<velloro::Client> makeClient(const std::string& userId) {
        velloro::ClientSettings settings;
        settings.transport = std::make_shared<SilentTransport>();
        velloro::SessionValues session;
        session.token = "player-token";
        session.userId = userId;
        return velloro::Client::open(session, nullptr, settings);
    }
    // Answers the newest backend request with a refusal; the probe must have been answered with
    // true before, or there is no request to answer.
    void refuseToken() { backendError(velloro::VelloroError("Invalid access token", 12)); }
    // A hidden alert gives an empty text, so one comparison checks both that the alert is shown
    // and what it says.
    std::string alertText() const { return alert_->isShown() ? alert_->lblMessage().text() : ""; }
    // The button of the alert: "btOk" or "btCancel".
    std::string alertButton() const { return alert_->buttonPicture(); }
    const ProfileRecord& record() const { return profile_->data(); }
    // Reads the record from the folder and not from profile_, so a change that was never saved
    // does not pass. When nothing can be read, a default record makes the comparison fail instead
    // of ending the test on an empty optional.
    ProfileRecord storedRecord() const {
        std::string error;
        return ZorProfile::readStored(dir_, error).value_or(ProfileRecord{});
    }

    std::filesystem::path dir_;
    std::shared_ptr<ZorProfile> profile_;
    std::shared_ptr<ZorAlert> alert_;
    std::shared_ptr<FakeSocial> social = std::make_shared<FakeSocial>();
    std::shared_ptr<ZorConnPF> conn_;

    // The lists grow with each request, while the callbacks below hold only the newest one; a test
    // that needs an older callback has to copy it first.
    std::vector<std::string> probedUrls;
    std::function<void(bool)> probe;
    std::vector<std::string> backendTokens;
    std::vector<std::string> backendGameIds;
    velloro::FacebookClientCallback backendOk;
    velloro::ErrorCallback backendError;
    int callbacks = 0;
};

TEST_F(SignInChainTest, FirstSignInWithAStoredSessionAsksTheBackendTwice) {
    signIn();
    EXPECT_EQ(alertText(), ZorConnPF::MSG_CONNECTING);
    EXPECT_EQ(alertButton(), "btCancel");
    ASSERT_EQ(probedUrls, std::vector<std::string>{"http://probe.test/health"});
    EXPECT_TRUE(backendTokens.empty()) << "no backend call before the network is known";

    probe(true);
    // The first attempt goes out with the text "token", the value the connection holds before a
    // social session has replaced it.
    ASSERT_EQ(backendTokens, std::vector<std::string>{"token"});
    EXPECT_EQ(backendGameIds.front(), "zor-test");

    refuseToken();
    EXPECT_FALSE(conn_->autenticado());
    EXPECT_EQ(alertText(), ZorConnPF::MSG_AUTHENTICATING);
    ASSERT_EQ(social->initialisedWith, std::vector<std::string>{"app-7"});

    social->initSession(SocialSession{"social-token-1", SocialUser{"u-41", "Ann"}});
    EXPECT_EQ(conn_->token(), "social-token-1");
    EXPECT_EQ(record().name, "Ann");
    EXPECT_EQ(record().foto, "pic://u-41/square");
    EXPECT_EQ(storedRecord().name, "Ann") << "the profile is saved before the second attempt";
    EXPECT_TRUE(social->views.empty()) << "a stored session needs no login view";

    // The chain starts again from the probe, now with the session's token.
    EXPECT_EQ(alertText(), ZorConnPF::MSG_CONNECTING);
    ASSERT_EQ(probedUrls.size(), 2u);
    probe(true);
    ASSERT_EQ(backendTokens, (std::vector<std::string>{"token", "social-token-1"}));
    // The restart is still the same sign-in, so the caller must not have been told anything yet.
    EXPECT_EQ(callbacks, 0);

    const auto client = makeClient("u-41");
    backendOk(client, "u-41");
    EXPECT_TRUE(conn_->autenticado());
    EXPECT_EQ(conn_->cliente(), client);
    EXPECT_FALSE(alert_->isShown());
    EXPECT_EQ(record().username, "u-41");
    EXPECT_EQ(storedRecord().username, "u-41");
    EXPECT_EQ(callbacks, 1);
}

TEST_F(SignInChainTest, NoNetworkEndsTheChainSignedOut) {
    // Starts signed in, so that the checks after signIn() can see the flag and the client being
    // cleared at once, before the probe has answered.
    conn_->setSignedIn(makeClient("u-1"));
    signIn();
    EXPECT_FALSE(conn_->autenticado()) << "a new chain forgets the earlier session";
    EXPECT_EQ(conn_->cliente(), nullptr);
    probe(false);
    EXPECT_EQ(alertText(), ZorConnPF::MSG_NO_CONNECTION);
    EXPECT_EQ(alertButton(), "btOk");
    EXPECT_TRUE(backendTokens.empty());
    EXPECT_TRUE(social->initialisedWith.empty());
    EXPECT_EQ(callbacks, 0);
}

TEST_F(SignInChainTest, WithoutAStoredSessionTheLoginViewOpensAndItsSessionSignsIn) {
    signIn();
    probe(true);
    refuseToken();
    // A failed initialise does not end the chain: it opens the login view, and the alert keeps its
    // cancel button while the player signs in there.
    social->initFailure(SocialFailure{std::nullopt, "no session is stored"});
    ASSERT_EQ(social->views.size(), 1u);
    EXPECT_EQ(social->loginView, social->views[0]);
    EXPECT_EQ(conn_->webView(), social->views[0]);
    EXPECT_EQ(alertText(), ZorConnPF::MSG_AUTHENTICATING);
    EXPECT_EQ(alertButton(), "btCancel");

    social->loginSession(SocialSession{"social-token-2", SocialUser{"u-9", "Bo"}});
    EXPECT_EQ(conn_->webView(), nullptr);
    EXPECT_FALSE(social->views[0]->disposed()) << "the login closes its own page";
    EXPECT_EQ(record().name, "Bo");
    // The login's session restarts the chain at the probe, just as a stored session does, and the
    // backend then gets the new token.
    probe(true);
    EXPECT_EQ(backendTokens.back(), "social-token-2");
    backendOk(makeClient("u-9"), "u-9");
    EXPECT_TRUE(conn_->autenticado());
    EXPECT_EQ(callbacks, 1);
}

TEST_F(SignInChainTest, CancelUnderTheLoginViewDisposesItAndALateAnswerIsDropped) {
    signIn();
    probe(true);
    refuseToken();
    social->initFailure(SocialFailure{});
    ASSERT_EQ(social->views.size(), 1u);

    // At this step the alert's button ends the whole chain, unlike under the connecting alert,
    // where it only hides the alert.
    alert_->pressButton();
    EXPECT_TRUE(social->views[0]->disposed());
    EXPECT_EQ(conn_->webView(), nullptr);
    EXPECT_FALSE(alert_->isShown());

    // The fake still holds the login callback, so the answer can arrive after the cancel. If it
    // were accepted, it would replace the token and the name and probe a second time; each of
    // these is checked below.
    social->loginSession(SocialSession{"late-token", SocialUser{"u-2", "Late"}});
    EXPECT_EQ(conn_->token(), "token");
    EXPECT_NE(record().name, "Late");
    EXPECT_EQ(probedUrls.size(), 1u) << "the cancelled chain does not start again";
    EXPECT_FALSE(conn_->autenticado());
}

TEST_F(SignInChainTest, LoginFailuresAndViewErrorsShowTheProblemAlert) {
    struct Case {
        const char* what;
        std::function<void(FakeSocial&)> fail;
        bool viewDisposed;
    };
    // In all three cases the expected flag is false: the connection lets go of the view on a
    // failure but does not dispose it.
    const std::vector<Case> cases = {
        {"failure with details",
         [](FakeSocial& s) {
             s.loginFailure(SocialFailure{190, "Invalid token"});
         },
         false},
        {"failure without details", [](FakeSocial& s) { s.loginFailure(SocialFailure{}); }, false},
        {"view error", [](FakeSocial& s) { s.views.back()->breakDown(2); }, false},
    };
    // The cases share one fixture, so each sign-in after the first also shows that a failed chain
    // can be started again.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        signIn();
        probe(true);
        refuseToken();
        social->initFailure(SocialFailure{});
        c.fail(*social);
        EXPECT_EQ(alertText(), ZorConnPF::MSG_PROBLEM);
        EXPECT_EQ(alertButton(), "btOk");
        EXPECT_EQ(conn_->webView(), nullptr);
        EXPECT_EQ(social->views.back()->disposed(), c.viewDisposed);
        EXPECT_FALSE(conn_->autenticado());
    }
    EXPECT_EQ(callbacks, 0);
}

// Each round uses one refusal and one social session. With n rounds allowed, the backend is asked
// n + 1 times, first with the initial token and then once after each session, while the social
// client is initialised n times; the last refusal ends in the problem alert.
TEST_F(SignInChainTest, ABackendThatRefusesEveryTokenEndsAfterTheLastSocialRound) {
    signIn();
    for (int round = 0; round < ZorConnPF::MAX_SOCIAL_ROUNDS; ++round) {
        probe(true);
        refuseToken();
        ASSERT_EQ(social->initialisedWith.size(), static_cast<std::size_t>(round + 1));
        social->initSession(SocialSession{"refused-token", SocialUser{"u-3", "Cy"}});
    }
    probe(true);
    refuseToken();
    EXPECT_EQ(backendTokens.size(), static_cast<std::size_t>(ZorConnPF::MAX_SOCIAL_ROUNDS + 1));
    EXPECT_EQ(social->initialisedWith.size(),
              static_cast<std::size_t>(ZorConnPF::MAX_SOCIAL_ROUNDS));
    EXPECT_EQ(alertText(), ZorConnPF::MSG_PROBLEM);
    EXPECT_FALSE(conn_->autenticado());

    // A new sign-in from the button gets its own rounds.
    signIn();
    // initialisedWith still holds the entries of the first sign-in, so one more entry shows that
    // the limit counts afresh for a new sign-in.
    probe(true);
    refuseToken();
    EXPECT_EQ(social->initialisedWith.size(),
              static_cast<std::size_t>(ZorConnPF::MAX_SOCIAL_ROUNDS + 1));
}

TEST_F(SignInChainTest, AnswersOfAnEarlierSignInAreDropped) {
    signIn();
    // The next signIn() replaces the stored probe callback, so the old one is copied first and can
    // then answer late.
    auto firstProbe = probe;
    signIn();
    auto secondProbe = probe;
    firstProbe(true);
    EXPECT_TRUE(backendTokens.empty());
    secondProbe(true);
    ASSERT_EQ(backendTokens.size(), 1u);
    // The same check one step further on: this callback belongs to the second sign-in and is
    // called after the third has begun, so its client must not be taken.
    auto firstOk = backendOk;

    signIn();
    firstOk(makeClient("u-5"), "u-5");
    EXPECT_FALSE(conn_->autenticado());
    EXPECT_EQ(callbacks, 0);
}

TEST_F(SignInChainTest, TheConnectingAlertsCancelOnlyHidesIt) {
    signIn();
    alert_->pressButton();
    EXPECT_FALSE(alert_->isShown());
    probe(true);
    backendOk(makeClient("u-6"), "u-6");
    EXPECT_TRUE(conn_->autenticado());
    EXPECT_EQ(callbacks, 1);
}

TEST_F(SignInChainTest, SignedOutListsAreShownAtOnce) {
    profile_->data().name = "Me";
    profile_->data().score = 321;
    std::vector<ZorConnPF::Rows> shown;
    // The list arrives during the call itself, with no answer played by the test. It holds the
    // four computer rows in their own order and then the player.
    conn_->listOfGlobalUsers([&](ZorConnPF::Rows rows) { shown.push_back(rows); });
    ASSERT_EQ(shown.size(), 1u);
    ASSERT_EQ(shown[0]->size(), 5u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE((*shown[0])[i].npc);
        EXPECT_EQ((*shown[0])[i].name, ZorConnPF::computerRows()[i].name);
    }
    EXPECT_EQ((*shown[0])[4].name, "Me");
    EXPECT_FALSE((*shown[0])[4].npc);
    EXPECT_DOUBLE_EQ((*shown[0])[4].scoreValue(), 321);

    // The friends list has the same five-row size, but here the player stands first and the
    // computer rows follow.
    conn_->listOfFacebookFriends([&](ZorConnPF::Rows rows) { shown.push_back(rows); });
    ASSERT_EQ(shown.size(), 2u);
    ASSERT_EQ(shown[1]->size(), 5u);
    EXPECT_EQ((*shown[1])[0].name, "Me");
    EXPECT_EQ((*shown[1])[1].name, "Yalm");
    EXPECT_EQ((*shown[1])[4].name, "Vix");
    EXPECT_EQ(social->graphRequests, 0);
}

}  // namespace
}  // namespace zor
