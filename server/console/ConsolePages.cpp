#include "server/console/ConsolePages.h"

#include <algorithm>
#include <charconv>
#include <ctime>
#include <stdexcept>
#include <utility>

#include <boost/asio/post.hpp>

#include "platform/runtime/Log.h"
#include "server/bigdb/BigDBRefusal.h"
#include "server/console/ConsoleHtml.h"
#include "server/http/UrlCodec.h"
#include "server/metrics/ServerMetrics.h"
#include "server/social/Html.h"
#include "server/storage/Database.h"

namespace devserver {

namespace http = boost::beast::http;
using platform::runtime::Log;
using platform::runtime::logLine;

namespace {

constexpr int kRangeLimit = 100;

std::string field(const FormFields& fields, const std::string& name) {
    const auto found = fields.find(name);
    return found == fields.end() ? std::string() : found->second;
}

// Every console answer: never cached, never framed by another page, no outside resources.
ServerResponse consoleResponse(http::status status, std::string_view contentType,
                               std::string body) {
    auto response = makeResponse(status, contentType, std::move(body));
    response.set(http::field::cache_control, "no-store");
    response.set("X-Content-Type-Options", "nosniff");
    response.set("Content-Security-Policy",
                 "default-src 'none'; style-src 'self'; form-action 'self'; "
                 "frame-ancestors 'none'; base-uri 'none'");
    // Browsers then name the console as the origin of its own forms (with no-referrer they send
    // "Origin: null", which the origin check must refuse), and tell other sites nothing.
    response.set("Referrer-Policy", "same-origin");
    return response;
}

ServerResponse htmlResponse(http::status status, std::string html) {
    return consoleResponse(status, "text/html; charset=utf-8", std::move(html));
}

ServerResponse redirect(const std::string& to) {
    auto response = consoleResponse(http::status::see_other, "text/plain; charset=utf-8", "");
    response.set(http::field::location, to);
    return response;
}

// A place to go after signing in: a path of the console, never another site. Browsers drop
// tabs and line breaks from an address and read a backslash as a slash, so "/\t/evil" would
// lead away, and a line break would end the Location header: a path of anything but printable
// ASCII without spaces, or one that starts with two slashes, goes to the overview instead.
std::string safeNext(const std::string& next) {
    const bool printable = std::all_of(next.begin(), next.end(),
                                       [](char c) { return c > ' ' && c < '\x7f' && c != '\\'; });
    const bool local = printable && next.starts_with("/") && !next.starts_with("//");
    return local ? next : "/";
}

std::string signInForm(const std::string& next, bool refused) {
    std::string body;
    if (refused) {
        body += "<p class=\"note\">That is not the admin secret.</p>\n";
    }
    body += console::paragraph(
        "The devserver printed an admin secret when it started; sign in with it.");
    body +=
        "<form method=\"post\" action=\"/login\"><input type=\"hidden\" name=\"next\" value=\"" +
        escapeHtml(next) +
        "\"><input type=\"password\" name=\"secret\" autocomplete=\"off\" "
        "placeholder=\"admin secret\"><button>Sign in</button></form>\n";
    return console::page("Sign in", body, false);
}

// Whether the request names this machine: a page of another site that had its name point here
// (DNS rebinding) names its own host, and is refused before anything else.
bool namesLoopback(std::string_view host) {
    std::string_view name = host;
    if (name.starts_with("[")) {
        name = name.substr(
            0, name.find(']') == std::string_view::npos ? name.size() : name.find(']') + 1);
    } else {
        name = name.substr(0, name.find(':'));
    }
    return name == "127.0.0.1" || name == "localhost" || name == "[::1]";
}

// A stored time (milliseconds since 1970) as a date a person reads: "2027-01-04 07:18:23 UTC".
std::string time(std::int64_t ms) {
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &utc);
    return text;
}

}  // namespace

ConsolePages::ConsolePages(RpcEnvironment& env, std::string secret,
                           std::optional<boost::asio::any_io_executor> storageThreads)
    : data_(env),
      auth_(std::move(secret)),
      metrics_(env.metrics),
      storageThreads_(std::move(storageThreads)) {}

ServerResponse ConsolePages::handle(const ServerRequest& request) {
    auto admitted = admit(request);
    if (auto* refused = std::get_if<ServerResponse>(&admitted)) {
        return std::move(*refused);
    }
    return answer(std::get<Asked>(admitted));
}

void ConsolePages::handleAsync(const ServerRequest& request, const RequestContext&,
                               Respond respond) {
    auto admitted = admit(request);
    if (auto* refused = std::get_if<ServerResponse>(&admitted)) {
        respond(std::move(*refused));
        return;
    }
    Asked asked = std::move(std::get<Asked>(admitted));
    if (!storageThreads_ || !touchesRoomsKeptHere(asked.method, asked.path)) {
        respond(answer(asked));
        return;
    }
    // On the server's own thread: what the page reads of its rooms now, the rest on the
    // storage threads.
    touchRoomsHere(asked);
    boost::asio::post(
        *storageThreads_, [this, asked = std::move(asked), respond = std::move(respond)] {
            try {
                respond(answer(asked));
            } catch (const std::exception& failure) {
                Log::error(logLine("ConsolePages - handle(", asked.path, "): ", failure.what()));
                respond(textResponse(http::status::internal_server_error, "internal error"));
            }
        });
}

std::variant<ServerResponse, ConsolePages::Asked> ConsolePages::admit(
    const ServerRequest& request) {
    if (!namesLoopback(asStd(request[http::field::host]))) {
        return consoleResponse(http::status::misdirected_request, "text/plain; charset=utf-8",
                               "the console answers only at 127.0.0.1\n");
    }
    const Target target = splitTarget(asStd(request.target()));
    const std::string path(target.path);
    if (path == "/style.css" && request.method() == http::verb::get) {
        return consoleResponse(http::status::ok, "text/css; charset=utf-8",
                               std::string(console::styleSheet()));
    }
    if (path == "/login") {
        if (request.method() == http::verb::post) {
            const FormFields form = parseForm(request.body());
            return signIn(request, field(form, "secret"), field(form, "next"));
        }
        const FormFields query = parseForm(target.query);
        return signIn(request, field(query, "secret"), field(query, "next"));
    }
    const std::optional<ConsoleAuth::Session> session = auth_.sessionOf(request);
    if (!session) {
        return htmlResponse(http::status::unauthorized,
                            signInForm(safeNext(std::string(target.path)), false));
    }
    Asked asked{request.method(), path, std::string(target.query), {}, *session, {}, false};
    if (request.method() == http::verb::post) {
        asked.form = parseForm(request.body());
        if (!auth_.allowsChange(request, *session, field(asked.form, "csrf"))) {
            Log::warning(logLine("ConsolePages - change(", path, ", no valid CSRF token)"));
            return htmlResponse(
                http::status::forbidden,
                console::page("Refused", console::paragraph("The form is stale; reload the page."),
                              true));
        }
    } else if (request.method() != http::verb::get) {
        return consoleResponse(http::status::method_not_allowed, "text/plain; charset=utf-8",
                               "GET or POST\n");
    }
    return asked;
}

bool ConsolePages::answersOnAnyThread(const ServerRequest& request) const {
    return !touchesRoomsKeptHere(request.method(),
                                 std::string(splitTarget(asStd(request.target())).path));
}

bool ConsolePages::touchesRoomsKeptHere(http::verb method, const std::string& path) const {
    const bool showsRooms = method == http::verb::get && (path == "/" || path == "/rooms");
    const bool closesRoom = method == http::verb::post && path == "/rooms/close";
    return (showsRooms || closesRoom) && data_.roomsOnServerThread();
}

void ConsolePages::touchRoomsHere(Asked& asked) {
    if (asked.method == http::verb::get) {
        asked.rooms = data_.rooms();
    } else {
        data_.closeRoom(field(asked.form, "room"));
        asked.roomClosed = true;
    }
}

ServerResponse ConsolePages::answer(const Asked& asked) {
    try {
        return asked.method == http::verb::post ? change(asked) : show(asked);
    } catch (const StorageError& failure) {
        Log::error(logLine("ConsolePages - handle(", asked.path, ", ", failure.what(), ")"));
        if (metrics_ != nullptr) {
            metrics_->countDatabaseError();
        }
        return htmlResponse(
            http::status::internal_server_error,
            console::page("Storage failed", console::paragraph(failure.what()), true));
    }
}

ServerResponse ConsolePages::rejectOversize(const ServerRequest&) {
    return consoleResponse(http::status::payload_too_large, "text/plain; charset=utf-8",
                           "request body too large\n");
}

ServerResponse ConsolePages::signIn(const ServerRequest& request, const std::string& secret,
                                    const std::string& next) {
    const std::string to = safeNext(next.empty() ? "/" : next);
    if (secret.empty()) {
        return htmlResponse(http::status::unauthorized, signInForm(to, false));
    }
    if (!auth_.isSecret(secret)) {
        Log::warning("ConsolePages - signIn(refused)");
        return htmlResponse(http::status::unauthorized, signInForm(to, true));
    }
    auto response = redirect(to);
    response.set(http::field::set_cookie, ConsoleAuth::cookieFor(auth_.openSession()));
    return response;
}

ServerResponse ConsolePages::show(const Asked& asked) {
    const std::string& path = asked.path;
    const FormFields fields = parseForm(asked.query);
    const auto rooms = [&] { return asked.rooms ? *asked.rooms : data_.rooms(); };
    std::string html;
    if (path == "/") {
        html = overviewPage(rooms());
    } else if (path == "/users") {
        html = usersPage(asked.session);
    } else if (path == "/objects") {
        html = objectsPage(field(fields, "user"), asked.session);
    } else if (path == "/indexes") {
        html = indexesPage(asked.query);
    } else if (path == "/rooms") {
        html = roomsPage(rooms(), asked.session);
    } else if (path == "/errors") {
        html = errorsPage();
    } else if (path == "/analytics") {
        html = analyticsPage();
    } else if (path == "/vault") {
        html = vaultPage();
    } else {
        return htmlResponse(http::status::not_found,
                            console::page("Not found", console::paragraph(path), true));
    }
    return htmlResponse(http::status::ok, std::move(html));
}

ServerResponse ConsolePages::change(const Asked& asked) {
    const std::string& path = asked.path;
    const FormFields& form = asked.form;
    if (path == "/users/create") {
        const std::string name = field(form, "name");
        if (name.empty() || name.size() > 100) {
            return htmlResponse(
                http::status::bad_request,
                console::page("Refused", console::paragraph("A name has 1 to 100 bytes."), true));
        }
        const SocialUser user = data_.createTestUser(name);
        Log::info(logLine("ConsolePages - createTestUser(", user.id, ")"));
        return redirect("/users");
    }
    if (path == "/objects/delete") {
        const bool deleted = data_.deleteObject(field(form, "table"), field(form, "key"));
        Log::info(logLine("ConsolePages - deleteObject(", field(form, "table"), ", ",
                          field(form, "key"), ", ", deleted ? "deleted" : "none", ")"));
        const std::string user = field(form, "user");
        return redirect(user.empty()
                            ? "/users"
                            : "/objects?" + platform::runtime::formEncode({{"user", user}}));
    }
    if (path == "/rooms/close") {
        if (!asked.roomClosed) {
            data_.closeRoom(field(form, "room"));
        }
        return redirect("/rooms");
    }
    return htmlResponse(http::status::not_found,
                        console::page("Not found", console::paragraph(path), true));
}

std::string ConsolePages::overviewPage(const std::vector<RoomOverview>& rooms) const {
    std::string body = console::table({"Game id"}, {{data_.gameId()}});
    body += "<h2>Connections</h2>\n";
    std::vector<std::vector<std::string>> connections;
    for (const std::string& id : data_.connections()) {
        connections.push_back({id});
    }
    body += console::table({"Connection"}, connections);
    std::size_t players = 0;
    for (const RoomOverview& room : rooms) {
        players += room.players.size();
    }
    body += "<h2>Live</h2>\n";
    body += console::table({"Rooms", "Room connections", "Players signed in (5 min)"},
                           {{std::to_string(rooms.size()), std::to_string(players),
                             std::to_string(data_.playersOnline())}});
    return console::page("Game " + data_.gameId(), body, true);
}

std::string ConsolePages::usersPage(const ConsoleAuth::Session& session) const {
    std::vector<std::vector<std::string>> rows;
    for (const GameUser& user : data_.users()) {
        rows.push_back({console::link("/objects", {{"user", user.userId}}, user.userId),
                        escapeHtml(user.kind), escapeHtml(user.username), escapeHtml(user.email),
                        escapeHtml(time(user.createdMs))});
    }
    std::string body = "<h2>Users of the game</h2>\n";
    body += console::markupTable({"User id", "Kind", "Username", "Email", "Created"}, rows);
    std::vector<std::vector<std::string>> social;
    for (const SocialUser& user : data_.socialUsers()) {
        social.push_back({user.id, user.name});
    }
    body += "<h2>Social test users</h2>\n";
    body += console::table({"Id", "Name"}, social);
    body +=
        "<form method=\"post\" action=\"/users/create\"><input type=\"hidden\" name=\"csrf\" "
        "value=\"" +
        escapeHtml(session.csrfToken) +
        "\"><input name=\"name\" placeholder=\"name\" maxlength=\"100\" required>"
        "<button>Create test user</button></form>\n";
    return console::page("Users", body, true);
}

std::string ConsolePages::objectsPage(const std::string& userId,
                                      const ConsoleAuth::Session& session) const {
    std::vector<std::vector<std::string>> rows;
    for (const ConsoleData::StoredObject& object : data_.objectsOf(userId)) {
        rows.push_back(
            {escapeHtml(object.table), escapeHtml(object.key), escapeHtml(object.version),
             console::pre(object.properties.dump(2)),
             console::postButton("/objects/delete",
                                 {{"table", object.table}, {"key", object.key}, {"user", userId}},
                                 session.csrfToken, "Delete")});
    }
    const std::string body =
        console::markupTable({"Table", "Key", "Version", "Properties", ""}, rows);
    return console::page("Objects of " + userId, body, true);
}

std::string ConsolePages::indexesPage(const std::string& query) const {
    const FormFields fields = parseForm(query);
    std::string body;
    for (const auto& [table, indexes] : data_.indexes()) {
        for (const std::string& index : indexes) {
            body +=
                "<form method=\"get\" action=\"/indexes\"><input type=\"hidden\" "
                "name=\"table\" value=\"" +
                escapeHtml(table) + "\"><input type=\"hidden\" name=\"index\" value=\"" +
                escapeHtml(index) + "\"><b>" + escapeHtml(table + "." + index) +
                "</b> from <input name=\"start\" placeholder=\"JSON value\"> to "
                "<input name=\"stop\" placeholder=\"JSON value\"><button>Show</button>"
                "</form><br>\n";
        }
    }
    const std::string table = field(fields, "table");
    const std::string index = field(fields, "index");
    if (!table.empty() && !index.empty()) {
        body += "<h2>" + escapeHtml(table + "." + index) + "</h2>\n";
        try {
            std::vector<std::vector<std::string>> rows;
            for (const ConsoleData::StoredObject& object : data_.range(
                     table, index, field(fields, "start"), field(fields, "stop"), kRangeLimit)) {
                rows.push_back({escapeHtml(object.key), escapeHtml(object.version),
                                console::pre(object.properties.dump(2))});
            }
            body += console::markupTable({"Key", "Version", "Properties"}, rows);
        } catch (const BigDBRefusal& refusal) {
            body += console::paragraph(refusal.what());
        } catch (const std::invalid_argument& bad) {
            body += console::paragraph(bad.what());
        }
    }
    return console::page("Index ranges", body, true);
}

std::string ConsolePages::roomsPage(const std::vector<RoomOverview>& rooms,
                                    const ConsoleAuth::Session& session) const {
    // Rooms on room servers of their own name their server.
    const bool onRoomServers = std::any_of(rooms.begin(), rooms.end(),
                                           [](const auto& room) { return !room.serverId.empty(); });
    std::vector<std::vector<std::string>> rows;
    for (const RoomOverview& room : rooms) {
        std::string players;
        for (const std::string& player : room.players) {
            players += (players.empty() ? "" : ", ") + player;
        }
        std::vector<std::string> row = {escapeHtml(room.id), escapeHtml(room.roomType),
                                        room.visible ? "visible" : "hidden", escapeHtml(players)};
        if (onRoomServers) {
            row.push_back(escapeHtml(room.serverId));
        }
        row.push_back(
            console::postButton("/rooms/close", {{"room", room.id}}, session.csrfToken, "Close"));
        rows.push_back(std::move(row));
    }
    std::vector<std::string> headers = {"Room", "Type", "", "Players"};
    if (onRoomServers) {
        headers.push_back("Room server");
    }
    headers.push_back("");
    return console::page("Live rooms", console::markupTable(headers, rows), true);
}

std::string ConsolePages::errorsPage() const {
    std::vector<std::vector<std::string>> rows;
    for (const ErrorRecord& record : data_.errors()) {
        std::string extra;
        for (const auto& [key, value] : record.extraData) {
            extra += key + "=" + value + "\n";
        }
        rows.push_back({std::to_string(record.id), record.userId, record.source.value_or(""),
                        record.error.value_or(""), record.details.value_or(""),
                        record.stacktrace.value_or(""), extra, time(record.createdMs)});
    }
    return console::page("Error log",
                         console::table({"Id", "User", "Source", "Error", "Details", "Stack trace",
                                         "Extra data", "Created"},
                                        rows),
                         true);
}

std::string ConsolePages::analyticsPage() const {
    std::string body = console::table({"Players signed in within 5 minutes"},
                                      {{std::to_string(data_.playersOnline())}});
    std::vector<std::vector<std::string>> segments;
    for (const SegmentCount& count : data_.segments()) {
        segments.push_back({count.key, count.value, std::to_string(count.players)});
    }
    body += "<h2>Segments</h2>\n" + console::table({"Segment", "Value", "Players"}, segments);
    std::vector<std::vector<std::string>> events;
    for (const EventCount& count : data_.events()) {
        events.push_back({count.eventType, std::to_string(count.times), std::to_string(count.sum)});
    }
    body += "<h2>Events</h2>\n" + console::table({"Event", "Times", "Sum of values"}, events);
    return console::page("Analytics", body, true);
}

std::string ConsolePages::vaultPage() const {
    std::vector<std::vector<std::string>> rows;
    for (const VaultBalance& balance : data_.balances()) {
        rows.push_back(
            {balance.userId, std::to_string(balance.coins), std::to_string(balance.items)});
    }
    return console::page("Vault balances", console::table({"User", "Coins", "Items"}, rows), true);
}

}  // namespace devserver
