/*
 * Runs the game's sign-in chain, cloud save, player lists and reachability probe over HTTP against
 * a devserver started afresh for each test. The fixture wires a ZorConnPF to a probe, a
 * token-recording backend sign-in and a social client, and installs it among ZorRoot's services.
 * The game's client and the pretended browser share one event loop, so their answers arrive only
 * while a test pumps it. Velloro's configuration, the browser opener and ZorRoot's services
 * outlive a single test object, so SetUp sets them and TearDown resets them.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <boost/asio/ip/tcp.hpp>

#include <climits>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Minilogo.h"
#include "ZorAlert.h"
#include "ZorConnPF.h"
#include "ZorProfile.h"
#include "ZorRoot.h"
#include "bridge/BigDB.h"
#include "bridge/Client.h"
#include "bridge/DatabaseObject.h"
#include "bridge/LoopHandle.h"
#include "bridge/generated/VelloroError.h"
#include "bridge/utils/RuntimeHttpTransport.h"
#include "platform/display/Engine.h"
#include "platform/display/HeadlessBackend.h"
#include "platform/display/Stage.h"
#include "platform/runtime/Browser.h"
#include "platform/runtime/EventLoop.h"
#include "platform/runtime/HttpClient.h"
#include "platform/runtime/Reachability.h"
#include "platform/social/DesktopSocialClient.h"
#include "platform/social/OAuthText.h"
#include "platform/social/SessionStore.h"
#include "server/DevServer.h"
#include "tests/support/LiveBackend.h"
#include "tests/support/LoopWait.h"
#include "utils/velloro/DisplayStage.h"
#include "utils/velloro/Velloro.h"

namespace zor {
namespace {

using platform::runtime::EventLoop;
using platform::runtime::HttpClient;
using platform::runtime::HttpResponse;
using platform::runtime::ManualClock;
using platform::runtime::Reachability;

// The same id is used for the access tokens, the key of the stored session and the social client,
// so that a session saved by a test is found by the client.
constexpr const char* kApp = "zor-local-app";
constexpr const char* kGame = "zor-local";

// The game's online services against a real devserver on ephemeral loopback ports: the real
// reachability probe, the real backend sign-in and the desktop social client. The server answers
// on its own thread; the test pumps the game's loop until what it waits for has happened.
class OnlineServicesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and the test name keep test processes that run side by side out of each
        // other's files. Clearing the directory first removes what an earlier process with the
        // same id may have left, such as a stored session that would skip the login.
        dir_ = std::filesystem::temp_directory_path() /
               ("zor-signin-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);

        devserver::DevServerConfig config = testsupport::liveServerConfig();
        // Comes before any address is read, because the ephemeral ports are known only once the
        // server has started.
        server_.start(config);

        // Both the transport and the loop handle are bound to loop_, so sign-in callbacks run on
        // the test's thread while it pumps, and the tests can capture locals without locks.
        velloro::ClientSettings client;
        client.apiBaseUrl = server_.apiBaseUrl();
        client.clientAPI = "zor-online-test";
        client.transport = std::make_shared<velloro::RuntimeHttpTransport>(http_);
        client.eventLoop = velloro::LoopHandle::of(loop_);
        velloro::Velloro::configure(client);
        velloro::Minilogo::setShowLogo(false);

        // No test opens a real browser; the login test puts its own in place.
        platform::runtime::Browser::setOpener([](const std::string& url) {
            ADD_FAILURE() << "the browser was asked to open " << url;
            return false;
        });
        settings_.gameId = kGame;
        settings_.facebookAppId = kApp;
        settings_.reachabilityUrl = server_.httpBaseUrl() + "/health";
        settings_.socialBaseUrl = server_.socialBaseUrl();
        // Comes last, since it reads the server's address and settings_. A test that needs another
        // setting changes settings_ and calls makeManager() again.
        makeManager();
    }
    // The opener goes first because one installed by a test holds references to that test's
    // locals, which are gone by now. The connection is released before the services and the
    // configuration it was built on, and the HTTP clients shut down before the server stops.
    void TearDown() override {
        platform::runtime::Browser::setOpener({});
        conn_.reset();
        ZorRoot::resetServices();
        velloro::Velloro::configure(velloro::ClientSettings());
        http_->shutdown();
        browserHttp_->shutdown();
        server_.stop();
        // The overload with an error code does not throw, so a directory that cannot be removed
        // does not fail the test.
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    // Builds the social client, profile, alert and connection anew over the same server, loop and
    // dir_, as another run of the game on the same device would. What was written to dir_ carries
    // over. The counters backendTokens_ and signedInCallbacks_ are left as they are, so a test
    // that signs in twice must clear them itself.
    void makeManager() {
        social_ = std::make_shared<platform::social::DesktopSocialClient>(
            loop_, http_,
            platform::social::DesktopSocialClient::Config{server_.socialBaseUrl(), kApp, dir_});
        ZorConnPF::Services services;
        // The fixture owns the monitor because the report comes after this function has returned.
        // A later probe replaces the earlier one.
        services.probeReachability = [this](const std::string& url,
                                            std::function<void(bool)> onStatus) {
            monitor_ = std::make_unique<Reachability>(loop_, http_, url);
            monitor_->start(std::move(onStatus));
        };
        // Notes the token of each attempt and then makes the real call, so a test can check how
        // often and in which order the chain asked the backend.
        services.facebookOAuthConnect =
            [this](velloro::StageHandle stage, const std::string& gameId, const std::string& token,
                   velloro::FacebookClientCallback onClient, velloro::ErrorCallback onError) {
                backendTokens_.push_back(token);
                velloro::Velloro::quickConnect().facebookOAuthConnect(
                    stage, gameId, token, std::string(), velloro::Arg{}, std::move(onClient),
                    std::move(onError));
            };
        services.social = social_;
        profile_ = std::make_shared<ZorProfile>(dir_);
        alert_ = std::make_shared<ZorAlert>();
        conn_ = std::make_shared<ZorConnPF>(services, velloro::displayStage(stage_));
        ZorRoot::installServices(nullptr, profile_, conn_, nullptr, alert_, settings_);
    }

    struct SocialUser {
        std::string id;
        std::string token;
    };
    // A test user of the social stand-in with an access token of the game's application.
    SocialUser socialUser(const std::string& name) {
        SocialUser user;
        // The server works on its own thread, so the tests reach its storage through withStorage()
        // and copy out the id and token they need.
        server_.withStorage([&](devserver::Storage& storage) {
            user.id = storage.social().createUser(name, 0).id;
            user.token = storage.social().createToken(user.id, kApp, INT64_MAX / 2);
            // The friends test leaves this step out for Jon, who is to be a friend without the
            // game.
            storage.social().markInstalled(user.id, kApp);
        });
        return user;
    }
    // Must run before velloroQuickConnect() for the chain to find the session. The token is taken
    // as given: a made-up one can be stored too, and is refused only when the social service is
    // asked.
    void storeSession(const SocialUser& user, const std::string& name) {
        platform::social::SessionStore(dir_).save(kApp, {user.token, {user.id, name}});
    }

    // Signs another player in and saves that player's object, as that player's game would.
    std::shared_ptr<velloro::Client> savePlayerObject(const SocialUser& user,
                                                      const std::string& name, double score) {
        // Sign-in, load and save run one after the other, each waited for before the next starts,
        // so the lambdas' references to these locals stay valid. The sign-in calls Velloro
        // directly and not the recording service, which keeps backendTokens_ to the game's own
        // attempts. A failed sign-in returns null.
        std::shared_ptr<velloro::Client> client;
        std::optional<velloro::VelloroError> error;
        velloro::Velloro::quickConnect().facebookOAuthConnect(
            stage_, kGame, user.token, std::string(), velloro::Arg{},
            [&](std::shared_ptr<velloro::Client> c, const std::string&) { client = c; },
            [&](const velloro::VelloroError& e) { error = e; });
        EXPECT_TRUE(testsupport::waitFor(
            loop_, [&] { return client || error; }, "another player's sign-in"));
        // After a timeout neither client nor error is set, hence the test on error before its
        // message is read.
        EXPECT_TRUE(client) << (error ? error->message() : "");
        if (!client) {
            return nullptr;
        }
        std::shared_ptr<velloro::DatabaseObject> object;
        client->bigDB().loadMyPlayerObject([&](auto o) { object = o; },
                                           [&](const velloro::VelloroError& e) { error = e; });
        EXPECT_TRUE(testsupport::waitFor(
            loop_, [&] { return object || error; }, "another player's object"));
        bool saved = false;
        object->set("name", velloro::Value(name));
        object->set("score", velloro::Value(score));
        object->set("username", velloro::Value(user.id));
        object->set("foto", velloro::Value("pic-of-" + name));
        object->save(
            false, false, [&] { saved = true; },
            [&](const velloro::VelloroError& e) { error = e; });
        EXPECT_TRUE(testsupport::waitFor(
            loop_, [&] { return saved || error; }, "another player's save"));
        // The streamed message is evaluated only when the expectation fails, which is when error
        // holds a value.
        EXPECT_FALSE(error) << error->message();
        return client;
    }

    // The player's own object as the backend has it now.
    std::shared_ptr<velloro::DatabaseObject> myObject() {
        std::shared_ptr<velloro::DatabaseObject> object;
        // Both callbacks set this flag, so a failed load ends the wait at once and yields null
        // instead of running into the timeout. The player must be signed in, since cliente() is
        // used straight away.
        bool done = false;
        conn_->cliente()->bigDB().loadMyPlayerObject(
            [&](auto o) {
                object = o;
                done = true;
            },
            [&](const velloro::VelloroError&) { done = true; });
        EXPECT_TRUE(testsupport::waitFor(
            loop_, [&] { return done; }, "the player's object"));
        return object;
    }

    // Signs the player in through the chain with a stored social session.
    void signInWithStoredSession(const std::string& name) {
        const SocialUser user = socialUser(name);
        storeSession(user, name);
        playerId_ = user.id;
        playerToken_ = user.token;
        conn_->velloroQuickConnect([this] { ++signedInCallbacks_; });
        // The wait ends at the first callback, so it means something only if signedInCallbacks_
        // was zero when the chain started.
        ASSERT_TRUE(testsupport::waitFor(
            loop_, [this] { return signedInCallbacks_ > 0; }, "the sign-in"));
    }

    std::filesystem::path dir_;
    devserver::DevServer server_;
    // Timers follow a manual clock, which lets the probe test hold a timeout back and then release
    // it with runFor(). The loop is declared before the HTTP clients because they are built on its
    // io context and must be destroyed before it.
    EventLoop loop_{std::make_shared<ManualClock>()};
    std::shared_ptr<HttpClient> http_ = std::make_shared<HttpClient>(loop_.io());
    // A client apart from the game's, so that the pretended browser's requests do not go through
    // the one under test.
    std::shared_ptr<HttpClient> browserHttp_ = std::make_shared<HttpClient>(loop_.io());
    std::shared_ptr<platform::display::Stage> stage_ =
        std::make_shared<platform::display::Stage>(1000.0f, 1280.0f);
    ZorSettings settings_;
    std::unique_ptr<Reachability> monitor_;
    std::shared_ptr<platform::social::DesktopSocialClient> social_;
    std::shared_ptr<ZorProfile> profile_;
    std::shared_ptr<ZorAlert> alert_;
    std::shared_ptr<ZorConnPF> conn_;
    std::vector<std::string> backendTokens_;
    std::string playerId_;
    std::string playerToken_;
    int signedInCallbacks_ = 0;
};

TEST_F(OnlineServicesTest, FirstSignInOfARunWithAStoredSession) {
    signInWithStoredSession("Ann");
    // A sign-in asks the backend twice: first with the literal "token", then with the access token
    // of the social session. Comparing the whole vector also rules out a third attempt.
    EXPECT_EQ(backendTokens_, (std::vector<std::string>{"token", playerToken_}));
    EXPECT_TRUE(conn_->autenticado());
    ASSERT_TRUE(conn_->cliente());
    EXPECT_EQ(profile_->data().name, "Ann");
    EXPECT_EQ(profile_->data().username, playerId_);
    EXPECT_EQ(profile_->data().foto, social_->pictureUrl(playerId_, "square"));
    EXPECT_FALSE(alert_->isShown());

    // The picture address is one the stand-in serves.
    std::optional<HttpResponse> picture;
    http_->get(
        profile_->data().foto, {}, [&](HttpResponse r) { picture = r; }, [](auto, std::string) {});
    ASSERT_TRUE(testsupport::waitFor(
        loop_, [&] { return picture.has_value(); }, "the picture"));
    EXPECT_EQ(picture->status, 200);

    // Further turns of the loop give a second callback the chance to show up before the count is
    // checked.
    for (int i = 0; i < 1000; ++i) {
        loop_.runOnce();
    }
    EXPECT_EQ(signedInCallbacks_, 1);
}

TEST_F(OnlineServicesTest, InteractiveLoginInTheBrowserSignsInAndIsStoredForTheNextRun) {
    const SocialUser user = socialUser("Bea");
    // The browser: opens the login page at its address and does what pressing the user's button
    // does: posts the page's form with its token and follows the redirect.
    std::optional<std::string> redirected;
    const auto followLogin = [&](const std::string& url, const std::string& page) {
        const std::string marker = "name=\"form_token\" value=\"";
        const auto at = page.find(marker);
        // The fields of the login address go back with the form, joined by the page's token and
        // the chosen user. For a page holding name="form_token" value="abc", start points at the a
        // and the text up to the next quote, abc, becomes the token.
        auto form = platform::social::parseForm(url.substr(url.find('?') + 1));
        if (at != std::string::npos) {
            const auto start = at + marker.size();
            form["form_token"] = page.substr(start, page.find('"', start) - start);
        }
        form["user_id"] = user.id;
        browserHttp_->post(
            url.substr(0, url.find('?')), platform::social::formEncode(form),
            {{"Content-Type", "application/x-www-form-urlencoded"}},
            [&](HttpResponse response) {
                // The names are compared as plain text, so both spellings of the header are
                // accepted.
                for (const auto& [name, value] : response.headers) {
                    if (name == "Location" || name == "location") {
                        redirected = value;
                        // Requesting the redirect address is what hands the result of the login to
                        // the port the game listens on; without it the chain would keep waiting.
                        browserHttp_->get(
                            value, {}, [](HttpResponse) {}, [](auto, std::string) {});
                    }
                }
            },
            [](auto, std::string) {});
    };
    // The address is captured by value because the page arrives after the opener has returned,
    // when the parameter no longer exists.
    platform::runtime::Browser::setOpener([&](const std::string& url) {
        browserHttp_->get(
            url, {}, [&, url](HttpResponse page) { followLogin(url, page.body); },
            [](auto, std::string) {});
        return true;
    });

    conn_->velloroQuickConnect([this] { ++signedInCallbacks_; });
    // Either condition ends the wait, because the whole login may finish within it, and the view
    // is closed again by then.
    ASSERT_TRUE(testsupport::waitFor(
        loop_, [&] { return signedInCallbacks_ > 0 || conn_->webView(); }, "the login view"));
    ASSERT_TRUE(testsupport::waitFor(
        loop_, [&] { return signedInCallbacks_ > 0; }, "the sign-in after the login"));
    ASSERT_TRUE(redirected);
    EXPECT_TRUE(redirected->starts_with("http://127.0.0.1:")) << *redirected;
    EXPECT_EQ(profile_->data().name, "Bea");
    EXPECT_EQ(profile_->data().username, user.id);
    ASSERT_EQ(backendTokens_.size(), 2u);
    EXPECT_EQ(backendTokens_[0], "token");
    // The login issues this token itself and the test never sees it beforehand, so only its
    // difference from the first one can be checked.
    EXPECT_NE(backendTokens_[1], "token");
    EXPECT_EQ(conn_->webView(), nullptr);

    // The next run finds the session on the device and needs no browser.
    platform::runtime::Browser::setOpener([](const std::string&) {
        ADD_FAILURE() << "the browser opened again";
        return false;
    });
    // Left at 1, signedInCallbacks_ would end the next wait before the new run had signed in, and
    // the old tokens would add to the count of two.
    backendTokens_.clear();
    signedInCallbacks_ = 0;
    makeManager();
    conn_->velloroQuickConnect([this] { ++signedInCallbacks_; });
    ASSERT_TRUE(testsupport::waitFor(
        loop_, [&] { return signedInCallbacks_ > 0; }, "the sign-in of the next run"));
    EXPECT_EQ(backendTokens_.size(), 2u);
}

TEST_F(OnlineServicesTest, AStoredSessionTheServiceNoLongerTakesIsForgottenForTheLogin) {
    const SocialUser user = socialUser("Lou");
    storeSession({user.id, "revoked-or-made-up"}, "Lou");
    std::vector<std::string> opened;
    platform::runtime::Browser::setOpener([&](const std::string& url) {
        // Reports the browser as open but never loads the page, which keeps the login pending for
        // the checks below.
        opened.push_back(url);
        return true;
    });
    conn_->velloroQuickConnect([this] { ++signedInCallbacks_; });
    ASSERT_TRUE(testsupport::waitFor(
        loop_, [&] { return !opened.empty(); }, "the login page"));
    EXPECT_TRUE(conn_->webView());
    EXPECT_EQ(alert_->lblMessage().text(), ZorConnPF::MSG_AUTHENTICATING);
    // The refused session is already gone while the login is still open, so giving up now does not
    // make the next run try it again.
    EXPECT_FALSE(platform::social::SessionStore(dir_).load(kApp));
    // The second request needs a valid access token, so up to here the backend has seen only the
    // first.
    EXPECT_EQ(backendTokens_, std::vector<std::string>{"token"});

    // Cancel under the alert: the login's port closes and the chain ends signed out.
    alert_->pressButton();
    EXPECT_EQ(conn_->webView(), nullptr);
    EXPECT_FALSE(conn_->autenticado());
}

TEST_F(OnlineServicesTest, TheGamesOwnWiringSignsInOnTheEnginesStage) {
    const SocialUser user = socialUser("Max");
    storeSession(user, "Max");
    platform::display::Engine engine(
        std::make_unique<platform::display::HeadlessBackend>(100, 128));
    engine.start();
    // SetUp gave the server's address to the client configuration alone. Here that configuration
    // is replaced by a default one, so makeRuntimeNetwork() has to work from settings_, the loop
    // and the HTTP client it is handed.
    settings_.apiBaseUrl = server_.apiBaseUrl();
    velloro::Velloro::configure(velloro::ClientSettings());
    conn_ = std::make_shared<ZorConnPF>(makeRuntimeNetwork(loop_, http_, settings_, dir_));
    ZorRoot::installServices(nullptr, profile_, conn_, nullptr, alert_, settings_);

    conn_->velloroQuickConnect([this] { ++signedInCallbacks_; });
    ASSERT_TRUE(testsupport::waitFor(
        loop_, [&] { return signedInCallbacks_ > 0; }, "the sign-in"));
    EXPECT_EQ(profile_->data().username, user.id);
    EXPECT_EQ(profile_->data().name, "Max");
    // The engine is a local and is destroyed before TearDown runs, so the connection and the
    // services that use its stage are released here first.
    conn_.reset();
    ZorRoot::resetServices();
}

TEST_F(OnlineServicesTest, NoNetworkShowsNoConnectionWithoutAskingTheBackend) {
    // Nothing is expected to listen on this loopback port, so the connection is refused without a
    // wait. The connection and services are then rebuilt with the changed address.
    settings_.reachabilityUrl = "http://127.0.0.1:1/health";
    makeManager();
    conn_->velloroQuickConnect([this] { ++signedInCallbacks_; });
    ASSERT_TRUE(testsupport::waitFor(
        loop_, [&] { return alert_->lblMessage().text() == ZorConnPF::MSG_NO_CONNECTION; },
        "the no-connection alert"));
    // An empty list shows that the chain stopped at the probe, before even the first request with
    // "token".
    EXPECT_TRUE(backendTokens_.empty());
    EXPECT_FALSE(conn_->autenticado());
    EXPECT_EQ(signedInCallbacks_, 0);
}

TEST_F(OnlineServicesTest, CloudSaveDropsTheFractionAndNeverLowersTheStoredScore) {
    signInWithStoredSession("Cal");
    profile_->data().score = 987.75;
    conn_->velloroSaveData();
    std::shared_ptr<velloro::DatabaseObject> object;
    // The save gives this test no callback, so the wait loads the object again and again until the
    // score appears. 987.75 must arrive as 987.
    ASSERT_TRUE(testsupport::waitFor(
        loop_,
        [&] {
            object = myObject();
            return object && object->get("score").number();
        },
        "the first cloud save"));
    EXPECT_EQ(*object->get("score").number(), 987);
    EXPECT_EQ(*object->get("name").text(), "Cal");
    EXPECT_EQ(*object->get("username").text(), playerId_);
    EXPECT_EQ(*object->get("foto").text(), profile_->data().foto);

    profile_->data().score = 990;
    conn_->velloroSaveData();
    ASSERT_TRUE(testsupport::waitFor(
        loop_,
        [&] {
            object = myObject();
            return *object->get("score").number() == 990;
        },
        "the second cloud save"));

    // The score is below the stored 990 and the name is new. Once the new name is seen, this save
    // has surely arrived, so a score still at 990 was kept and is not merely waiting to be
    // overwritten.
    profile_->data().score = 987.75;
    profile_->data().name = "Cal Renamed";
    conn_->velloroSaveData();
    ASSERT_TRUE(testsupport::waitFor(
        loop_,
        [&] {
            object = myObject();
            return *object->get("name").text() == "Cal Renamed";
        },
        "the third cloud save"));
    EXPECT_EQ(*object->get("score").number(), 990);
}

TEST_F(OnlineServicesTest, GlobalListSignedInShowsTheFixedRowsAndNinetyObjects) {
    // 120 players with scores from 1000 to 1119 are more than the list takes, so its limit of
    // ninety is put to the test.
    for (int i = 0; i < 120; ++i) {
        savePlayerObject(socialUser("p" + std::to_string(i)), "p" + std::to_string(i), 1000 + i);
    }
    signInWithStoredSession("Dee");
    // A row made from this profile would start with D and fail the check on the first letter
    // below.
    profile_->data().name = "Dee's profile row";

    std::vector<ZorConnPF::Rows> shown;
    conn_->listOfGlobalUsers([&](ZorConnPF::Rows rows) { shown.push_back(rows); });
    EXPECT_TRUE(shown.empty()) << "signed in, the list waits for the backend";
    ASSERT_TRUE(testsupport::waitFor(
        loop_, [&] { return !shown.empty(); }, "the global list"));
    const auto& rows = *shown.front();
    // Four fixed rows and ninety loaded objects make 94.
    ASSERT_EQ(rows.size(), 94u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(rows[i].npc);
    }
    // The lowest saved score is 1000, so a smaller one would not come from these players. The
    // order of the rows is not checked.
    for (std::size_t i = 4; i < rows.size(); ++i) {
        EXPECT_FALSE(rows[i].npc);
        EXPECT_EQ(rows[i].name[0], 'p') << rows[i].name;
        EXPECT_GE(rows[i].scoreValue(), 1000);
        EXPECT_TRUE(rows[i].foto.has_value());
    }
    EXPECT_EQ(shown.size(), 1u);
}

TEST_F(OnlineServicesTest, FriendsListRedrawsOncePerFriendWhoPlays) {
    const SocialUser player = socialUser("Eve");
    // The steps of signInWithStoredSession() are done by hand here, because the friendships need
    // the player's id before the sign-in starts.
    storeSession(player, "Eve");
    std::vector<SocialUser> friends;
    for (const char* name : {"Fay", "Gus", "Hal"}) {
        friends.push_back(socialUser(name));
        savePlayerObject(friends.back(), name, 50);
    }
    // A friend who never played the game, and a player who is no friend.
    SocialUser stranger = socialUser("Ivy");
    savePlayerObject(stranger, "Ivy", 70);
    std::string outsider;
    // Jon is made a friend without a token or a player object, while Ivy has an object but no
    // friendship. Neither may add a row.
    server_.withStorage([&](devserver::Storage& storage) {
        outsider = storage.social().createUser("Jon", 0).id;
        for (const SocialUser& f : friends) {
            storage.social().addFriends(player.id, f.id);
        }
        storage.social().addFriends(player.id, outsider);
    });

    conn_->velloroQuickConnect([this] { ++signedInCallbacks_; });
    ASSERT_TRUE(testsupport::waitFor(
        loop_, [this] { return signedInCallbacks_ > 0; }, "the sign-in"));

    std::vector<std::size_t> sizes;
    conn_->listOfFacebookFriends([&](ZorConnPF::Rows rows) { sizes.push_back(rows->size()); });
    EXPECT_TRUE(sizes.empty()) << "nothing is shown before the first lookup";
    ASSERT_TRUE(testsupport::waitFor(
        loop_, [&] { return sizes.size() == 3; }, "three redraws"));
    // The list has one row besides those of the friends and grows by one with each friend found: 1
    // + 1, 1 + 2, 1 + 3. A count of three friends leaves Jon out.
    EXPECT_EQ(sizes, (std::vector<std::size_t>{2, 3, 4}));
    EXPECT_EQ(profile_->data().totalFriends, 3);
}

TEST_F(OnlineServicesTest, FriendsListWithNoFriendWhoPlaysKeepsThePanel) {
    signInWithStoredSession("Kim");
    // Starts from a value other than zero, so that the change to 0 shows that the answer has come
    // in. No redraw happens that the test could wait for instead.
    profile_->data().totalFriends = 4;
    int redraws = 0;
    conn_->listOfFacebookFriends([&](ZorConnPF::Rows) { ++redraws; });
    ASSERT_TRUE(testsupport::waitFor(
        loop_, [&] { return profile_->data().totalFriends == 0; }, "the friend count"));
    // A redraw that came after the count was set would show up during these turns.
    for (int i = 0; i < 1000; ++i) {
        loop_.runOnce();
    }
    EXPECT_EQ(redraws, 0);
}

// The probe: one report, whatever the address does.
TEST_F(OnlineServicesTest, ReachabilityReportsOnceForAnswersRefusalsAndSilence) {
    const auto check = [&](const std::string& url) {
        std::vector<bool> reports;
        Reachability monitor(loop_, http_, url, 5000);
        monitor.start([&](bool reachable) { reports.push_back(reachable); });
        EXPECT_TRUE(testsupport::waitFor(
            loop_, [&] { return !reports.empty(); }, url));
        // Moves the clock 6000 ms on, past the timeout of 5000, so a timer still running after the
        // answer would add a second report and fail the count.
        loop_.runFor(6000, 500);
        EXPECT_EQ(reports.size(), 1u) << url;
        return !reports.empty() && reports.front();
    };
    EXPECT_TRUE(check(server_.httpBaseUrl() + "/health"));
    // An answer alone is not enough: this one comes from the running server and still counts as
    // unreachable.
    EXPECT_FALSE(check(server_.httpBaseUrl() + "/no-such-page"));
    EXPECT_FALSE(check("http://127.0.0.1:1/health"));
    EXPECT_FALSE(check("not an address"));

    // A peer that takes the connection but never answers: the timeout on the loop's clock
    // decides.
    boost::asio::ip::tcp::acceptor mute(loop_.io(),
                                        {boost::asio::ip::make_address("127.0.0.1"), 0});
    std::vector<bool> reports;
    Reachability monitor(loop_, http_,
                         "http://127.0.0.1:" + std::to_string(mute.local_endpoint().port()) + "/",
                         5000);
    monitor.start([&](bool reachable) { reports.push_back(reachable); });
    // These turns handle the connection while the clock stands still, which shows that real time
    // passing does not set off the timeout.
    for (int i = 0; i < 10000; ++i) {
        loop_.runOnce();
    }
    EXPECT_TRUE(reports.empty());
    // 4900 ms stay short of the 5000 ms timeout. The next 200 bring the total to 5100, and the
    // single report is false.
    loop_.runFor(4900, 100);
    EXPECT_TRUE(reports.empty());
    loop_.runFor(200, 100);
    EXPECT_EQ(reports, std::vector<bool>{false});
}

}  // namespace
}  // namespace zor
