/*
 * Serves the two steps of a browser sign-in. A first POST to a game's sign-in path gets a form
 * listing the test users, with the client's own fields carried along as hidden inputs. That form
 * posts to the completion path, where the user is found or created, given an access token and
 * signed in through the RPC dispatcher, and the browser is then redirected to the client's
 * receiver with the session in the query. Nothing is kept in this object between the two steps:
 * the form carries it all, so completion checks the receiver and the communication id again.
 */
#include "server/social/PopupSignInPage.h"

#include <regex>
#include <string>

#include "bridge/generated/messages/connect.pb.h"
#include "bridge/utils/ResponseFrame.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/UrlCodec.h"
#include "server/http/UrlCodec.h"
#include "server/social/Html.h"

namespace devserver {

namespace http = boost::beast::http;
namespace messages = velloro::messages;
using platform::runtime::FormFields;
using platform::runtime::Log;
using platform::runtime::logLine;

namespace {

// It has no leading slash because it is matched as a suffix, and chooser cuts it off by its length
// to find the game.
constexpr std::string_view kPagePath = "_fb_quickconnect_oauth";
constexpr std::string_view kCompletePath = "/fb/_fb_quickconnect_oauth/complete";
constexpr int kFacebookOAuthConnect = 418;
// One hour, 3,600,000 ms. The ll suffix makes the multiplication 64-bit.
constexpr std::int64_t kTokenLifetimeMs = 60ll * 60 * 1000;
// The fields of the client's form that travel on to the completion.
constexpr const char* kCarried[] = {"communicationId", "returnTo", "partnerId", "clientapi",
                                    "playerinsightsegments"};

// A missing field reads as empty text, so the checks below treat absent and empty alike.
std::string field(const FormFields& fields, const std::string& name) {
    const auto found = fields.find(name);
    return found == fields.end() ? std::string() : found->second;
}

// Only the client's own receiver on this machine may get a session.
bool isLoopbackReceiver(const std::string& address) {
    // The port and the slash after it are required: localhost:5000/cb passes after the scheme,
    // localhost/cb does not. The dot does not match line breaks, so an address containing one is
    // refused before it can reach the Location header. The expression is static, so it is compiled
    // once.
    static const std::regex loopback(R"(^http://(127\.0\.0\.1|localhost|\[::1\]):[0-9]{1,5}/.*$)");
    return std::regex_match(address, loopback);
}

std::string hidden(const std::string& name, const std::string& value) {
    return "<input type=\"hidden\" name=\"" + escapeHtml(name) + "\" value=\"" + escapeHtml(value) +
           "\">";
}

// The title is escaped here but the body is not, since it is markup; whoever builds the body must
// escape the texts in it.
ServerResponse page(http::status status, std::string_view title, const std::string& body) {
    auto response =
        makeResponse(status, "text/html; charset=utf-8", htmlPage(escapeHtml(title), body));
    response.set(http::field::cache_control, "no-store");
    return response;
}

// Splits at commas and drops empty items, so "a,,b," gives "a" and "b", and an empty text gives an
// empty list.
std::vector<std::string> splitList(const std::string& text) {
    std::vector<std::string> items;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t comma = text.find(',', start);
        const std::size_t end = comma == std::string::npos ? text.size() : comma;
        if (end > start) {
            items.push_back(text.substr(start, end - start));
        }
        start = end + 1;
    }
    return items;
}

}  // namespace

PopupSignInPage::PopupSignInPage(RpcEnvironment& env, const RpcDispatcher& dispatcher)
    : env_(env), dispatcher_(dispatcher) {}

bool PopupSignInPage::handles(std::string_view path) const {
    // The completion path needs its own comparison because it ends in "/complete" and so does not
    // match the suffix.
    return path.starts_with("/fb/") && (path.ends_with(kPagePath) || path == kCompletePath);
}

ServerResponse PopupSignInPage::handle(const ServerRequest& request) {
    if (request.method() != http::verb::post) {
        return textResponse(http::status::method_not_allowed, "the sign-in page takes a POST");
    }
    const std::string_view path = splitTarget(asStd(request.target())).path;
    // Completion is picked out first; any other path that handles accepted is a sign-in path whose
    // game chooser works out.
    if (path == kCompletePath) {
        return complete(request);
    }
    return chooser(request, path);
}

ServerResponse PopupSignInPage::chooser(const ServerRequest& request, std::string_view path) {
    // "/fb/<game>/_fb_quickconnect_oauth", or the game in front of the host name.
    std::string game(path.substr(4, path.size() - 4 - kPagePath.size()));
    if (!game.empty() && game.back() == '/') {
        game.pop_back();
    }
    // "/fb/_fb_quickconnect_oauth" leaves nothing, so the game is the first label of the Host
    // header: "chess.localhost:8080" gives "chess".
    if (game.empty()) {
        const std::string host(asStd(request[http::field::host]));
        game = host.substr(0, host.find('.'));
    }
    const FormFields form = platform::runtime::parseForm(request.body());
    if (game.empty() || field(form, "communicationId").empty() ||
        !isLoopbackReceiver(field(form, "returnTo"))) {
        return page(http::status::bad_request, "Sign-in refused",
                    "<p>The sign-in needs a game, its communication id and a receiver on this "
                    "machine.</p>");
    }
    std::string body = "<h1>Sign in to " + escapeHtml(game) + "</h1>";
    body += "<form method=\"post\" action=\"" + std::string(kCompletePath) + "\">";
    body += hidden("game", game);
    // A field that the client did not send travels as an empty input, which complete reads the
    // same way as an absent one.
    for (const char* name : kCarried) {
        body += hidden(name, field(form, name));
    }
    for (const auto& user : env_.storage.social().users()) {
        body += "<p><label><input type=\"radio\" name=\"user\" value=\"" + escapeHtml(user.id) +
                "\"> " + escapeHtml(user.name) + "</label></p>";
    }
    body += "<p><label>A new test user: <input name=\"newName\"></label></p>";
    body += "<p><button type=\"submit\">Sign in</button></p></form>";
    return page(http::status::ok, "Sign in", body);
}

ServerResponse PopupSignInPage::complete(const ServerRequest& request) {
    const FormFields form = platform::runtime::parseForm(request.body());
    const std::string returnTo = field(form, "returnTo");
    const std::string communicationId = field(form, "communicationId");
    // The values come back from the browser in a new request that need not stem from the form
    // served earlier, so chooser's check of them does not count here.
    if (!isLoopbackReceiver(returnTo) || communicationId.empty()) {
        return page(http::status::bad_request, "Sign-in refused",
                    "<p>The sign-in needs its communication id and a receiver on this "
                    "machine.</p>");
    }
    auto& social = env_.storage.social();
    std::optional<SocialUser> user;
    // A chosen user wins over a typed name, and the name is used only when no radio button was
    // picked. An id that matches nobody leaves the user empty and ends at the same refusal as no
    // choice.
    if (const std::string chosen = field(form, "user"); !chosen.empty()) {
        user = social.findUser(chosen);
    } else if (const std::string name = field(form, "newName"); !name.empty()) {
        user = social.createUser(name, env_.nowMs());
    }
    if (!user) {
        return page(http::status::bad_request, "Sign-in refused", "<p>Choose a user.</p>");
    }
    const std::string accessToken =
        social.createToken(user->id, env_.game.facebookAppId, env_.nowMs() + kTokenLifetimeMs);

    // The same sign-in a client makes with an access token, through the API's own handler.
    messages::FacebookOAuthConnectArgs args;
    args.set_game_id(field(form, "game"));
    args.set_access_token(accessToken);
    // Set only when given, so that the optional field stays unset otherwise.
    if (const std::string partner = field(form, "partnerId"); !partner.empty()) {
        args.set_partner_id(partner);
    }
    for (const std::string& segment : splitList(field(form, "playerinsightsegments"))) {
        args.add_player_insight_segments(segment);
    }
    args.set_client_api(field(form, "clientapi"));
    // The dispatcher takes serialized arguments and returns a serialized frame, as for a call from
    // the network, so the answer has to be parsed back here.
    const std::string framed =
        dispatcher_.dispatch(env_, kFacebookOAuthConnect, args.SerializeAsString(), std::nullopt);
    const auto frame = velloro::ResponseFrame::parse(framed);
    messages::FacebookOAuthConnectOutput output;
    if (!frame || !frame->isOutput ||
        !output.ParseFromArray(frame->message.data(), static_cast<int>(frame->message.size()))) {
        messages::FacebookOAuthConnectError error;
        // When the frame holds an error, its message is shown on the page. When there is no
        // readable frame, the error stays at its defaults and its message is empty.
        if (frame) {
            error.ParseFromArray(frame->message.data(), static_cast<int>(frame->message.size()));
        }
        Log::info(logLine("PopupSignInPage - complete(refused: ", error.message(), ")"));
        return page(http::status::forbidden, "Sign-in refused",
                    "<p>" + escapeHtml(error.message()) + "</p>");
    }

    // Joins the pairs as "key:value" with commas between them, for example "level:3,team:red".
    std::string segments;
    for (const auto& pair : output.player_insight_state().segments()) {
        segments += (segments.empty() ? "" : ",") + pair.key() + ":" + pair.value();
    }
    const FormFields back = {
        {"communicationId", communicationId},
        {"token", output.token()},
        {"userId", output.user_id()},
        {"showBranding", output.show_branding() ? "true" : "false"},
        {"gameFSRedirectMap", output.game_fs_redirect_map()},
        {"partnerId", output.partner_id()},
        {"playersOnline", std::to_string(output.player_insight_state().players_online())},
        {"segments", segments},
        // The two texts for the caller: the social access token and the social user id.
        {"first", accessToken},
        {"second", output.facebook_user_id()},
    };
    // 303 makes the browser fetch the receiver with a GET, without repeating the form's POST.
    auto response = makeResponse(http::status::see_other, "text/plain", "");
    // The fields join an existing query with "&" and start a new one with "?". They include the
    // session token and the access token, hence the no-store below.
    response.set(http::field::location, returnTo +
                                            (returnTo.find('?') == std::string::npos ? "?" : "&") +
                                            platform::runtime::formEncode(back));
    response.set(http::field::cache_control, "no-store");
    return response;
}

}  // namespace devserver
