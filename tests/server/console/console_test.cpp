#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "bridge/generated/ApiMethods.h"
#include "bridge/generated/messages/bigdb.pb.h"
#include "bridge/generated/messages/errorlog.pb.h"
#include "bridge/generated/messages/multiplayer.pb.h"
#include "platform/runtime/UrlCodec.h"
#include "server/RoomServer.h"
#include "server/security/Crypto.h"
#include "tests/server/ServerTestSupport.h"
#include "tests/server/SignInHelpers.h"

namespace devserver::testing {
namespace {

namespace fs = std::filesystem;
namespace messages = velloro::messages;
namespace api = velloro::api;

constexpr const char* kSecret = "the-console-admin-secret-of-the-test";
constexpr const char* kChromium = "/usr/bin/chromium";

// A devserver with its web console, holding what a player stored through the API: a simple
// user, an object whose text would be markup if the console did not escape it, an error-log
// record and a live room.
class ConsoleTest : public ServerTest {
  protected:
    void SetUp() override {
        SKIP_WITHOUT_TEST_DATABASE();
        DevServerConfig withConsole = config();
        withConsole.consolePort = 0;
        withConsole.consoleSecret = kSecret;
        adjust(withConsole);
        startServer(std::move(withConsole));
        consolePort = static_cast<std::uint16_t>(
            std::stoi(server.consoleBaseUrl().substr(server.consoleBaseUrl().rfind(':') + 1)));

        const ApiAnswer registered =
            call(api::kSimpleRegister, registerArgs("ann", "secret-password-1"));
        ASSERT_TRUE(registered.success);
        token = registered.as<messages::SimpleRegisterOutput>().token();

        messages::CreateObjectsArgs create;
        messages::NewBigDBObject& object = *create.add_objects();
        object.set_table("PlayerObjects");
        object.set_key("simpleann");
        addText(object, "name", "<b>Ann</b> & co");
        messages::ObjectProperty& score = *object.add_properties();
        score.set_name("score");
        score.mutable_value()->set_value_type(messages::DOUBLE);
        score.mutable_value()->set_double_(42);
        const ApiAnswer created = call(api::kCreateObjects, create, token);
        ASSERT_TRUE(created.success);
        version = created.as<messages::CreateObjectsOutput>().objects(0).version();

        messages::WriteErrorArgs error;
        error.set_error("ConsoleProbeError");
        error.set_details("<script>alert(1)</script>");
        ASSERT_TRUE(call(api::kWriteError, error, token).success);

        messages::CreateRoomArgs room;
        room.set_room_id("console-room");
        room.set_room_type("Play");
        room.set_visible(true);
        ASSERT_TRUE(call(api::kCreateRoom, room, token).success);
    }

    // A fixture of its own may change the server's settings before it starts.
    virtual void adjust(DevServerConfig&) {}

    static void addText(messages::NewBigDBObject& object, const std::string& name,
                        const std::string& text) {
        messages::ObjectProperty& property = *object.add_properties();
        property.set_name(name);
        property.mutable_value()->set_value_type(messages::STRING);
        property.mutable_value()->set_string(text);
    }

    std::string consoleUrl(const std::string& path) const { return server.consoleBaseUrl() + path; }
    // The sign-in address that the server prints, leading on to a page.
    std::string signInTo(const std::string& page, const std::string& secret = kSecret) const {
        return consoleUrl("/login?" +
                          platform::runtime::formEncode({{"secret", secret}, {"next", page}}));
    }

    // A session cookie and the CSRF token of its forms, signed in over plain HTTP.
    struct Browser {
        std::string cookie;
        std::string csrf;
    };
    Browser signInOverHttp() {
        const HttpAnswer signedIn = get(consolePort, "/login?secret=" + std::string(kSecret));
        EXPECT_EQ(signedIn.status, 303);
        const std::string setCookie = signedIn.header("Set-Cookie");
        EXPECT_NE(setCookie.find("HttpOnly"), std::string::npos) << setCookie;
        Browser browser{setCookie.substr(0, setCookie.find(';')), ""};
        const HttpAnswer users = get(consolePort, "/users", {{"Cookie", browser.cookie}});
        std::smatch found;
        EXPECT_TRUE(std::regex_search(users.body, found,
                                      std::regex("name=\"csrf\" value=\"([0-9a-f]+)\"")));
        browser.csrf = found.size() > 1 ? found[1].str() : "";
        return browser;
    }
    HttpAnswer postForm(const std::string& path, const platform::runtime::FormFields& fields,
                        const std::map<std::string, std::string>& headers) {
        auto all = headers;
        all["Content-Type"] = "application/x-www-form-urlencoded";
        return post(consolePort, path, platform::runtime::formEncode(fields), all);
    }

    std::uint16_t consolePort = 0;
    std::string token;
    std::string version;
};

// The page that a headless Chromium shows for an address, as its DOM, with a profile of its own
// that goes with the call.
std::string chromiumDom(const std::string& url) {
    const fs::path profile =
        fs::path(::testing::TempDir()) / ("console-chromium-" + std::to_string(::getpid()));
    fs::remove_all(profile);
    std::string command = std::string(kChromium) +
                          " --headless --disable-gpu --no-first-run"
                          " --disable-background-networking --disable-component-update"
                          " --disable-sync --user-data-dir=" +
                          profile.string();
    if (::geteuid() == 0) {
        command += " --no-sandbox";  // Chromium refuses to run as root with its sandbox
    }
    command += " --dump-dom '" + url + "' 2>/dev/null";
    std::string dom;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        while (const std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) {
            dom.append(buffer, n);
        }
        pclose(pipe);
    }
    fs::remove_all(profile);
    return dom;
}

TEST_F(ConsoleTest, PagesInChromiumShowWhatTheApiStored) {
    if (!fs::exists(kChromium)) {
        GTEST_SKIP() << "no " << kChromium << " (scripts/setup installs it)";
    }
    const struct {
        std::string page;
        std::vector<std::string> shows;
    } pages[] = {
        {"/", {"zor-local", "public", "trusted"}},
        {"/users", {"simpleann", "ann"}},
        {"/objects?user=simpleann",
         {"PlayerObjects", version, "&lt;b&gt;Ann&lt;/b&gt; &amp; co", "\"score\": 42"}},
        {"/indexes?table=PlayerObjects&index=ByScore&start=100&stop=", {"simpleann", version}},
        {"/rooms", {"console-room", "Play"}},
        {"/errors", {"ConsoleProbeError", "&lt;script&gt;alert(1)&lt;/script&gt;"}},
        {"/analytics", {"Players signed in within 5 minutes"}},
        {"/vault", {"Vault balances"}},
    };
    for (const auto& page : pages) {
        const std::string dom = chromiumDom(signInTo(page.page));
        ASSERT_NE(dom.find("<nav>"), std::string::npos) << page.page << ": " << dom;
        for (const std::string& text : page.shows) {
            EXPECT_NE(dom.find(text), std::string::npos) << page.page << " lacks " << text;
        }
        // What a player stored stays text: it never became an element of the page.
        EXPECT_EQ(dom.find("<b>Ann"), std::string::npos) << page.page;
        EXPECT_EQ(dom.find("<script>"), std::string::npos) << page.page;
        // The admin secret is not in any page.
        EXPECT_EQ(dom.find(kSecret), std::string::npos) << page.page;
    }
}

TEST_F(ConsoleTest, ChromiumWithoutTheSecretGetsTheSignInFormOnly) {
    if (!fs::exists(kChromium)) {
        GTEST_SKIP() << "no " << kChromium << " (scripts/setup installs it)";
    }
    for (const std::string& url : {consoleUrl("/users"), consoleUrl("/objects?user=simpleann"),
                                   signInTo("/users", "not-the-secret"), signInTo("/users", "")}) {
        const std::string dom = chromiumDom(url);
        EXPECT_NE(dom.find("Sign in"), std::string::npos) << url << ": " << dom;
        EXPECT_EQ(dom.find("simpleann"), std::string::npos) << url;
        EXPECT_EQ(dom.find("<nav>"), std::string::npos) << url;
    }
}

TEST_F(ConsoleTest, RequestsWithoutTheSessionAreRefused) {
    for (const char* path : {"/", "/users", "/objects?user=simpleann", "/rooms", "/vault"}) {
        const HttpAnswer answer = get(consolePort, path);
        EXPECT_EQ(answer.status, 401) << path;
        EXPECT_EQ(answer.body.find("simpleann"), std::string::npos) << path;
    }
    // A page of another site whose name was pointed at this machine names that site.
    const HttpAnswer rebound =
        get(consolePort, "/login?secret=" + std::string(kSecret), {{"Host", "evil.example:8188"}});
    EXPECT_EQ(rebound.status, 421);
    EXPECT_TRUE(rebound.header("Set-Cookie").empty());
    const HttpAnswer forged = get(consolePort, "/users", {{"Cookie", "velloro_console=guess"}});
    EXPECT_EQ(forged.status, 401);
    const HttpAnswer wrong = get(consolePort, "/login?secret=wrong");
    EXPECT_EQ(wrong.status, 401);
    EXPECT_TRUE(wrong.header("Set-Cookie").empty());
}

// A sign-in leads on to a page of the console only: never to another site, and never with a
// line break that would end its Location header and start one of the sender's.
TEST_F(ConsoleTest, TheSignInLeadsOnlyToAPathOfTheConsole) {
    const struct {
        const char* next;
        const char* location;
    } cases[] = {
        {"/users", "/users"},
        {"/objects?user=simpleann", "/objects?user=simpleann"},
        {"//example.org/", "/"},
        {"/\\example.org/", "/"},
        {"/\t/example.org/", "/"},
        {"/\r\nSet-Cookie: injected=1", "/"},
        {"/\nLocation: http://example.org/", "/"},
        {"/ /example.org", "/"},
        {"https://example.org/", "/"},
        {"/\x7f", "/"},
    };
    for (const auto& c : cases) {
        const HttpAnswer answer =
            get(consolePort,
                "/login?" + platform::runtime::formEncode({{"secret", kSecret}, {"next", c.next}}));
        EXPECT_EQ(answer.status, 303) << c.next;
        EXPECT_EQ(answer.header("Location"), c.location) << c.next;
        EXPECT_EQ(answer.headers.count("injected"), 0u) << c.next;
        EXPECT_EQ(answer.header("Set-Cookie").find("injected"), std::string::npos) << c.next;
    }
    // The sign-in form that a page without a session shows keeps only a safe path, and the
    // wrong secret's form too.
    const HttpAnswer form = get(consolePort, "//example.org/%0d%0aX:%09y");
    EXPECT_EQ(form.status, 401);
    EXPECT_NE(form.body.find("name=\"next\" value=\"/\""), std::string::npos) << form.body;
    EXPECT_EQ(form.body.find("example.org"), std::string::npos) << form.body;
    const HttpAnswer wrong =
        get(consolePort, "/login?" + platform::runtime::formEncode(
                                         {{"secret", "wrong"}, {"next", "/\t/example.org"}}));
    EXPECT_EQ(wrong.status, 401);
    EXPECT_EQ(wrong.body.find("example.org"), std::string::npos) << wrong.body;
}

TEST_F(ConsoleTest, ChangesNeedTheSessionAndItsCsrfToken) {
    const Browser browser = signInOverHttp();
    ASSERT_FALSE(browser.csrf.empty());
    const std::map<std::string, std::string> cookie{{"Cookie", browser.cookie}};

    // Refused: no session, no token, a token of nobody, a form sent from another site.
    const struct {
        std::map<std::string, std::string> headers;
        std::string csrf;
        int status;
    } refused[] = {
        {{}, browser.csrf, 401},
        {cookie, "", 403},
        {cookie, "0123456789abcdef0123456789abcdef", 403},
        {{{"Cookie", browser.cookie}, {"Origin", "http://evil.example"}}, browser.csrf, 403},
    };
    for (const auto& attempt : refused) {
        EXPECT_EQ(postForm("/users/create", {{"name", "Mallory"}, {"csrf", attempt.csrf}},
                           attempt.headers)
                      .status,
                  attempt.status);
        EXPECT_EQ(
            postForm("/objects/delete",
                     {{"table", "PlayerObjects"}, {"key", "simpleann"}, {"csrf", attempt.csrf}},
                     attempt.headers)
                .status,
            attempt.status);
    }
    EXPECT_EQ(get(consolePort, "/users", cookie).body.find("Mallory"), std::string::npos);
    EXPECT_NE(get(consolePort, "/objects?user=simpleann", cookie).body.find(version),
              std::string::npos);

    // Accepted: a test user, an object deleted, a room closed.
    EXPECT_EQ(
        postForm("/users/create", {{"name", "Zed <i>"}, {"csrf", browser.csrf}}, cookie).status,
        303);
    EXPECT_NE(get(consolePort, "/users", cookie).body.find("Zed &lt;i&gt;"), std::string::npos);

    EXPECT_EQ(
        postForm("/objects/delete",
                 {{"table", "PlayerObjects"}, {"key", "simpleann"}, {"csrf", browser.csrf}}, cookie)
            .status,
        303);
    EXPECT_EQ(get(consolePort, "/objects?user=simpleann", cookie).body.find(version),
              std::string::npos);

    EXPECT_NE(get(consolePort, "/rooms", cookie).body.find("console-room"), std::string::npos);
    EXPECT_EQ(
        postForm("/rooms/close", {{"room", "console-room"}, {"csrf", browser.csrf}}, cookie).status,
        303);
    EXPECT_EQ(get(consolePort, "/rooms", cookie).body.find("console-room"), std::string::npos);
}

// The console of an API server whose rooms are on a room server of its own, on one database
// (a SQLite file: an in-memory one would be each server's own).
class ConsoleOfRoomServers : public ConsoleTest {
  protected:
    void adjust(DevServerConfig& config) override {
        if (!onPostgres()) {
            folder = fs::temp_directory_path() / ("console-rooms-" + randomToken());
            fs::create_directories(folder);
            config.databasePath = (folder / "shared.db").string();
        }
        config.sharedRooms = true;
        RoomServerConfig rooms;
        rooms.roomPort = 0;
        rooms.databasePath = config.databasePath;
        rooms.clock = clock;
        rooms.serverId = "rs-console";
        rooms.beatOnItsOwn = false;
        roomServer.start(rooms);
    }
    void TearDown() override {
        ConsoleTest::TearDown();
        roomServer.stop();
        if (!folder.empty()) {
            fs::remove_all(folder);
        }
    }

    fs::path folder;
    RoomServer roomServer;
};

TEST_F(ConsoleOfRoomServers, ListsTheirRoomsAndClosesOneThroughTheDatabase) {
    const Browser browser = signInOverHttp();
    ASSERT_FALSE(browser.csrf.empty());
    const std::map<std::string, std::string> cookie{{"Cookie", browser.cookie}};
    const std::string listed = get(consolePort, "/rooms", cookie).body;
    EXPECT_NE(listed.find("console-room"), std::string::npos) << listed;
    EXPECT_NE(listed.find("rs-console"), std::string::npos) << "the room names its server";

    EXPECT_EQ(
        postForm("/rooms/close", {{"room", "console-room"}, {"csrf", browser.csrf}}, cookie).status,
        303);
    // Its server closes it at its next heartbeat.
    roomServer.beat();
    EXPECT_EQ(get(consolePort, "/rooms", cookie).body.find("console-room"), std::string::npos);
}

}  // namespace
}  // namespace devserver::testing
