#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "bridge/generated/ApiMethods.h"
#include "bridge/generated/messages/bigdb.pb.h"
#include "bridge/generated/messages/errorlog.pb.h"
#include "bridge/generated/messages/multiplayer.pb.h"
#include "platform/runtime/UrlCodec.h"
#include "server/RoomServer.h"
#include "server/base/Crypto.h"
#include "tests/server/ServerTestSupport.h"
#include "tests/server/SignInHelpers.h"
#include "tests/server/console/HeadlessChromium.h"

namespace devserver::testing {
namespace {

namespace fs = std::filesystem;
namespace messages = velloro::messages;
namespace api = velloro::api;

constexpr const char* kSecret = "the-console-admin-secret-of-the-test";
constexpr const char* kChromium = HeadlessChromium::kProgram;

// A devserver with its web console, holding what a player stored through the API: a simple
// user, an object whose text would be markup if the console did not escape it, an error-log
// record and a live room.
class ConsoleTest : public ServerTest {
  protected:
    // Every setting, including those of adjust(), has to be in place before startServer() takes
    // the configuration. The API calls come after that, and the registration leads them because
    // its token goes with the calls that follow.
    void SetUp() override {
        SKIP_WITHOUT_TEST_DATABASE();
        DevServerConfig withConsole = config();
        // Port 0 lets the system pick a free port, so the real one is read back from the console's
        // address once the server runs.
        withConsole.consolePort = 0;
        withConsole.consoleSecret = kSecret;
        adjust(withConsole);
        startServer(std::move(withConsole));
        // Takes what follows the last colon, so an address ending in ":8188" gives 8188. The
        // address must name its port: otherwise the last colon is that of "http:" and std::stoi
        // throws.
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
        // The score gives the object a number to be found by: the /indexes page is expected to
        // list it for a start of 100, although its score is only 42.
        messages::ObjectProperty& score = *object.add_properties();
        score.set_name("score");
        score.mutable_value()->set_value_type(messages::DOUBLE);
        score.mutable_value()->set_double_(42);
        const ApiAnswer created = call(api::kCreateObjects, create, token);
        ASSERT_TRUE(created.success);
        // The version marks the object on a page better than its key does, because "simpleann" is
        // also the user's id and part of the addresses asked for.
        version = created.as<messages::CreateObjectsOutput>().objects(0).version();

        messages::WriteErrorArgs error;
        error.set_error("ConsoleProbeError");
        error.set_details("<script>alert(1)</script>");
        ASSERT_TRUE(call(api::kWriteError, error, token).success);

        // With ConsoleOfRoomServers the room server is already running here, started by adjust(),
        // and the room is created there.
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
        // Encoding keeps a page with a query of its own, such as /objects?user=simpleann, together
        // as the single value of "next".
        return consoleUrl("/login?" +
                          platform::runtime::formEncode({{"secret", secret}, {"next", page}}));
    }

    // A session cookie and the CSRF token of its forms, signed in over plain HTTP.
    struct Browser {
        // The bare name=value pair, ready to be sent back as a Cookie header.
        std::string cookie;
        // Empty when the page held no token, which callers must check before they post a form.
        std::string csrf;
    };
    // Takes two requests: the sign-in answers with a redirect that sets the cookie, and the users
    // page fetched with that cookie carries the token in a form field. The expectations here do
    // not stop the calling test, so callers assert on csrf themselves.
    Browser signInOverHttp() {
        const HttpAnswer signedIn = get(consolePort, "/login?secret=" + std::string(kSecret));
        EXPECT_EQ(signedIn.status, 303);
        const std::string setCookie = signedIn.header("Set-Cookie");
        // HttpOnly keeps the session cookie out of reach of scripts running in a page.
        EXPECT_NE(setCookie.find("HttpOnly"), std::string::npos) << setCookie;
        // Cuts the attributes off: "a=b; HttpOnly" becomes "a=b". Without a semicolon, find()
        // gives npos and the whole value is kept.
        Browser browser{setCookie.substr(0, setCookie.find(';')), ""};
        const HttpAnswer users = get(consolePort, "/users", {{"Cookie", browser.cookie}});
        // The matches point into users.body, so that answer has to outlive them; searching a
        // temporary would leave them dangling.
        std::smatch found;
        EXPECT_TRUE(std::regex_search(users.body, found,
                                      std::regex("name=\"csrf\" value=\"([0-9a-f]+)\"")));
        browser.csrf = found.size() > 1 ? found[1].str() : "";
        return browser;
    }
    // Adds only the form's content type. Cookie, Origin and the csrf field come from the caller,
    // which is how the tests leave out or falsify one of them at a time.
    HttpAnswer postForm(const std::string& path, const platform::runtime::FormFields& fields,
                        const std::map<std::string, std::string>& headers) {
        auto all = headers;
        all["Content-Type"] = "application/x-www-form-urlencoded";
        return post(consolePort, path, platform::runtime::formEncode(fields), all);
    }

    // The console listens on a port apart from the API's; this stays 0 until SetUp() has read the
    // real one.
    std::uint16_t consolePort = 0;
    std::string token;
    std::string version;
};

// The page that a headless Chromium shows for an address, as its DOM, with a profile of its own
// that goes with the call.
std::string chromiumDom(const std::string& url) {
    // The process id keeps test programs running side by side out of each other's profile.
    // Clearing the folder before and after means that no call inherits a session cookie from an
    // earlier one, which the test without the secret depends on.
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
    // popen() hands the command to a shell, where an unquoted & in the address would end the
    // command. The single quotes prevent that, so the address itself must not contain one.
    // Messages on standard error are dropped, leaving only the DOM to read.
    command += " --dump-dom '" + url + "' 2>/dev/null";
    std::string dom;
    // When the command cannot be started the result stays empty, and the callers fail on the
    // missing "<nav>" or "Sign in".
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        while (const std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) {
            dom.append(buffer, n);
        }
        // Waits for the command to end, so the profile is not deleted while it still runs.
        pclose(pipe);
    }
    fs::remove_all(profile);
    return dom;
}

TEST_F(ConsoleTest, PagesInChromiumShowWhatTheApiStored) {
    if (const std::string reason = HeadlessChromium::skipReason(); !reason.empty()) {
        GTEST_SKIP() << reason;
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
    if (const std::string reason = HeadlessChromium::skipReason(); !reason.empty()) {
        GTEST_SKIP() << reason;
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
        // An opaque origin (a sandboxed frame, a data: page), another port of this machine, the
        // console's origin in another scheme, and a browser that says the form is another site's.
        {{{"Cookie", browser.cookie}, {"Origin", "null"}}, browser.csrf, 403},
        {{{"Cookie", browser.cookie}, {"Origin", ""}}, browser.csrf, 403},
        {{{"Cookie", browser.cookie}, {"Origin", "http://127.0.0.1:1"}}, browser.csrf, 403},
        {{{"Cookie", browser.cookie}, {"Origin", "https://127.0.0.1"}}, browser.csrf, 403},
        {{{"Cookie", browser.cookie},
          {"Origin", "http://127.0.0.1"},
          {"Sec-Fetch-Site", "same-site"}},
         browser.csrf,
         403},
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

    // Accepted: a test user, an object deleted, a room closed; the first as a browser sends it,
    // naming the console (this client's Host is 127.0.0.1) as its origin.
    EXPECT_EQ(postForm("/users/create", {{"name", "Zed <i>"}, {"csrf", browser.csrf}},
                       {{"Cookie", browser.cookie},
                        {"Origin", "http://127.0.0.1"},
                        {"Sec-Fetch-Site", "same-origin"}})
                  .status,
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
// A console whose server answers on HTTP threads of its own (a database that several
// connections open).
class ConsoleOnHttpThreads : public ConsoleTest {
  protected:
    void adjust(DevServerConfig& config) override {
        config.databasePath = database.location();
        config.httpThreads = 2;
    }

    SharedTestDatabase database;
};

// The pages read storage on the HTTP threads, as the API's calls do: while the server's own
// thread, which carries the rooms, is busy, they answer, reads and changes alike; the pages of
// its rooms wait for it.
TEST_F(ConsoleOnHttpThreads, PagesOfStorageAnswerWhileTheServersOwnThreadIsBusy) {
    const Browser browser = signInOverHttp();
    const std::map<std::string, std::string> cookie = {{"Cookie", browser.cookie}};
    std::promise<void> holding;
    std::promise<void> release;
    std::jthread holder([&] {
        server.withStorage([&](Storage&) {
            holding.set_value();
            release.get_future().wait();
        });
    });
    holding.get_future().wait();

    auto pages = std::async(std::launch::async, [&] {
        for (const std::string page : {"/users", "/objects?user=simpleann", "/errors", "/analytics",
                                       "/vault", "/indexes?table=PlayerObjects&index=ByScore"}) {
            EXPECT_EQ(get(consolePort, page, cookie).status, 200) << page;
        }
        EXPECT_EQ(
            postForm("/users/create", {{"name", "Busy"}, {"csrf", browser.csrf}}, cookie).status,
            303);
        EXPECT_NE(get(consolePort, "/users", cookie).body.find("Busy"), std::string::npos);
    });
    // A page that waited for the server's own thread would answer only once it is let go.
    const bool answeredMeanwhile =
        pages.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    release.set_value();
    pages.get();
    EXPECT_TRUE(answeredMeanwhile) << "the pages waited for the server's own thread";
}

// The console of an API server whose rooms are on a room server of its own, on one database
// (a SQLite file: an in-memory one would be each server's own).
class ConsoleOfRoomServers : public ConsoleTest {
  protected:
    // Called by SetUp() before the API server starts, so the room server is up first and both are
    // given the same database path.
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
        // Heartbeats happen only when the test calls beat(), which fixes the moment at which the
        // room server learns of a close.
        rooms.beatOnItsOwn = false;
        roomServer.start(rooms);
    }
    // GoogleTest calls this after a skipped SetUp() too, when no folder was made. The folder goes
    // last, after the room server that uses the database in it has stopped.
    void TearDown() override {
        ConsoleTest::TearDown();
        roomServer.stop();
        if (!folder.empty()) {
            fs::remove_all(folder);
        }
    }

    // Stays empty on PostgreSQL, where no file is needed and nothing has to be removed.
    fs::path folder;
    RoomServer roomServer;
};

// The console does not reach into the room server: the close is left in the database, and the room
// is expected to be gone from the list only after beat() has run.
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

namespace devserver::testing {
namespace {

// The console in a real browser: its forms filled in and clicked as a person would, and the page
// read after. A page of another site that posts to the console, with the cookie in the browser
// and even the right CSRF token, gets nothing changed.
class ConsoleInChromium : public ConsoleTest {
  protected:
    void SetUp() override {
        if (const std::string reason = HeadlessChromium::skipReason(); !reason.empty()) {
            GTEST_SKIP() << reason;
        }
        ConsoleTest::SetUp();
    }
    void adjust(DevServerConfig& config) override {
        staticFolder = fs::temp_directory_path() / ("console-forged-" + randomToken());
        fs::create_directories(staticFolder);
        config.staticDir = staticFolder;
    }
    void TearDown() override {
        ConsoleTest::TearDown();
        if (!staticFolder.empty()) {
            fs::remove_all(staticFolder);
        }
    }

    // A page of another site with a form that makes a test user on the console.
    std::string forgedForm(const std::string& csrf) const {
        return "<!DOCTYPE html><html><body><form method=\"post\" action=\"" +
               consoleUrl("/users/create") + "\"><input type=\"hidden\" name=\"csrf\" value=\"" +
               csrf +
               "\"><input type=\"hidden\" name=\"name\" value=\"Mallory\">"
               "<button>Win a prize</button></form></body></html>";
    }

    fs::path staticFolder;
};

TEST_F(ConsoleInChromium, EveryChangeWorksFromItsFormAndShowsOnThePageAfter) {
    HeadlessChromium browser(1280, 900);
    browser.open(signInTo("/users"));
    ASSERT_EQ(browser.url(), consoleUrl("/users")) << browser.text();
    const struct {
        std::string page;
        std::string action;
        std::string typed;  // into the form's name field, when it has one
        std::string landsOn;
        std::string shows;
        std::string gone;
    } changes[] = {
        {"/users", "/users/create", "Tess <i>", "/users", "Tess <i>", ""},
        {"/objects?user=simpleann", "/objects/delete", "", "/objects?user=simpleann", "none",
         version},
        {"/rooms", "/rooms/close", "", "/rooms", "none", "console-room"},
    };
    for (const auto& change : changes) {
        browser.open(consoleUrl(change.page));
        if (!change.gone.empty()) {
            ASSERT_NE(browser.text().find(change.gone), std::string::npos) << change.page;
        }
        const std::string form = "form[action='" + change.action + "']";
        if (!change.typed.empty()) {
            browser.type(form + " input[name=name]", change.typed);
        }
        browser.clickAndWait(form + " button");
        const std::string after = browser.text();
        EXPECT_EQ(browser.url(), consoleUrl(change.landsOn)) << change.action << ": " << after;
        EXPECT_EQ(after.find("Refused"), std::string::npos) << change.action << ": " << after;
        EXPECT_NE(after.find(change.shows), std::string::npos) << change.action << ": " << after;
        if (!change.gone.empty()) {
            EXPECT_EQ(after.find(change.gone), std::string::npos) << change.action << ": " << after;
        }
    }
    // What a person typed stayed text.
    EXPECT_EQ(browser.evaluate("document.querySelectorAll('i').length").get<int>(), 0);
}

TEST_F(ConsoleInChromium, AFormOfAnotherSiteChangesNothing) {
    HeadlessChromium browser(1280, 900);
    browser.open(signInTo("/users"));
    const std::string csrf =
        browser.evaluate("document.querySelector('input[name=csrf]').value").get<std::string>();
    ASSERT_FALSE(csrf.empty());
    {
        std::ofstream page(staticFolder / "forged.html");
        page << forgedForm(csrf);
    }
    const std::string forgedPages[] = {
        // Another origin of this machine (the API port): same site, so the cookie goes along.
        server.staticBaseUrl() + "forged.html",
        // A page with an opaque origin: its browser sends "Origin: null".
        "data:text/html;charset=utf-8," + platform::runtime::percentEncode(forgedForm(csrf)),
    };
    for (const std::string& forged : forgedPages) {
        browser.open(forged);
        browser.clickAndWait("button");
        const std::string answer = browser.text();
        EXPECT_TRUE(answer.find("reload the page") != std::string::npos ||
                    answer.find("Sign in") != std::string::npos)
            << forged << ": " << answer;
    }
    browser.open(consoleUrl("/users"));
    EXPECT_EQ(browser.text().find("Mallory"), std::string::npos);
}

// Every page fits a phone's width without scrolling sideways, and shows times as dates. With
// VELLORO_CONSOLE_SCREENSHOTS set to a folder, the pages are pictured there too.
TEST_F(ConsoleInChromium, PagesFitANarrowWindowAndShowDates) {
    HeadlessChromium browser(360, 740);
    browser.open(signInTo("/"));
    const char* shots = std::getenv("VELLORO_CONSOLE_SCREENSHOTS");
    const std::regex date("20[0-9]{2}-[01][0-9]-[0-3][0-9] [0-2][0-9]:[0-5][0-9]:[0-5][0-9] UTC");
    const struct {
        std::string page;
        bool hasDates;
    } pages[] = {
        {"/", false},
        {"/users", true},
        {"/objects?user=simpleann", false},
        {"/indexes?table=PlayerObjects&index=ByScore&start=100&stop=", false},
        {"/rooms", false},
        {"/errors", true},
        {"/analytics", false},
        {"/vault", false},
    };
    int shot = 0;
    for (const auto& page : pages) {
        browser.open(consoleUrl(page.page));
        EXPECT_LE(browser.evaluate("document.documentElement.scrollWidth").get<int>(),
                  browser.evaluate("window.innerWidth").get<int>())
            << page.page << " is wider than the window";
        const std::string text = browser.text();
        EXPECT_EQ(std::regex_search(text, date), page.hasDates) << page.page << ": " << text;
        // No time is shown in milliseconds since 1970 (the test's clock starts at 1.7e12).
        EXPECT_EQ(text.find("1700000000"), std::string::npos) << page.page;
        if (shots != nullptr) {
            browser.screenshot(fs::path(shots) / ("console-" + std::to_string(++shot) + ".png"));
        }
    }
}

}  // namespace
}  // namespace devserver::testing
