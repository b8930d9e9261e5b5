#include "server/social/SocialStandIn.h"

#include <nlohmann/json.hpp>

#include <charconv>

#include "platform/runtime/Log.h"
#include "server/base/Crypto.h"
#include "server/base/TextRules.h"
#include "server/image/Pictures.h"
#include "server/image/PngWriter.h"
#include "server/social/OAuthChecks.h"
#include "server/social/SocialPages.h"

namespace devserver {

namespace http = boost::beast::http;
using platform::runtime::Log;
using platform::runtime::logLine;

namespace {

// The limit is also written out in login's error text and in the maxlength of the login page's
// name input, so the three must change together.
constexpr std::size_t kMaxNameBytes = 64;
constexpr std::size_t kMaxClientIdBytes = 128;
constexpr std::size_t kMaxStateBytes = 512;

std::string field(const FormFields& fields, const std::string& name) {
    const auto found = fields.find(name);
    return found == fields.end() ? std::string() : found->second;
}

ServerResponse htmlResponse(http::status status, std::string page) {
    auto response = makeResponse(status, "text/html; charset=utf-8", std::move(page));
    // The pages never run scripts, and never in a frame of another site. No form-action: browsers
    // apply it to the redirect after the login form too, and that goes to the app's loopback
    // address.
    response.set("Content-Security-Policy",
                 "default-src 'none'; img-src 'self'; style-src 'unsafe-inline'; "
                 "frame-ancestors 'none'");
    return response;
}

ServerResponse jsonResponse(http::status status, const nlohmann::json& value) {
    auto response =
        makeResponse(status, "application/json",
                     value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    response.set(http::field::cache_control, "no-store");
    return response;
}

// The error shape of the social service's Graph answers.
ServerResponse graphError(http::status status, std::string message, int code) {
    return jsonResponse(
        status,
        {{"error", {{"message", std::move(message)}, {"type", "OAuthException"}, {"code", code}}}});
}

// The error shape of the token endpoint (RFC 6749 section 5.2).
ServerResponse tokenError(std::string_view error, std::string_view description) {
    return jsonResponse(http::status::bad_request,
                        {{"error", error}, {"error_description", description}});
}

// Why the OAuth parameters of a login cannot be used, or empty when they can.
std::string loginRequestProblem(const FormFields& fields) {
    // Run on the page request and again on the posted form, because hidden fields can be changed
    // on the way. Callers show the problem on a page of their own instead of redirecting with it,
    // since the redirect address may be the very thing that is wrong.
    const std::string client = field(fields, "client_id");
    if (!isPrintableText(client, kMaxClientIdBytes)) {
        return "The request names no valid client_id.";
    }
    if (!isLoopbackRedirect(field(fields, "redirect_uri"))) {
        return "The redirect_uri must be an http address on the loopback interface.";
    }
    if (field(fields, "code_challenge_method") != "S256" ||
        !isPkceText(field(fields, "code_challenge"))) {
        return "The request needs a PKCE code_challenge with code_challenge_method S256.";
    }
    if (field(fields, "state").size() > kMaxStateBytes) {
        return "The state parameter is too long.";
    }
    return {};
}

std::string withQuery(const std::string& address, const std::string& query) {
    // Appending at the end is enough because isLoopbackRedirect refuses addresses with a fragment,
    // so whatever is added falls in the query.
    return address + (address.find('?') == std::string::npos ? "?" : "&") + query;
}

}  // namespace

// The form secret is drawn anew for each object, so login pages served before a restart are
// refused afterwards and have to be opened again.
SocialStandIn::SocialStandIn(SocialStore& store, const platform::runtime::Clock& clock,
                             std::string basePath)
    : store_(store), clock_(clock), basePath_(std::move(basePath)), formSecret_(randomToken()) {}

// The result is the expiry in clear, a dot and an HMAC over the expiry and the request's
// parameters, such as "1700000000000." followed by hex digits. The clear expiry lets
// formTokenHolds rebuild the same text without anything having been stored.
std::string SocialStandIn::formToken(const FormFields& request, std::int64_t expiresMs) const {
    std::string signed_ = std::to_string(expiresMs);
    // The fields and their order are part of the signature. The line breaks keep neighbouring
    // values apart, so "ab" with "c" signs differently from "a" with "bc". An absent state signs
    // like an empty one, which fits the form, where an absent field is left out.
    for (const char* name : {"client_id", "redirect_uri", "code_challenge", "state"}) {
        signed_ += "\n" + field(request, name);
    }
    return std::to_string(expiresMs) + "." + hmacSha256Hex(formSecret_, signed_);
}

bool SocialStandIn::formTokenHolds(const FormFields& form) const {
    const std::string token = field(form, std::string(kFormTokenField));
    const auto dot = token.find('.');
    // There must be something before the dot, and no more than 19 characters, the number of digits
    // in the largest 64-bit signed value.
    if (dot == std::string::npos || dot == 0 || dot > 19) {
        return false;
    }
    std::int64_t expiresMs = 0;
    const auto parsed = std::from_chars(token.data(), token.data() + dot, expiresMs);
    // The number must fill the whole part before the dot: for "12x." parsing stops at the x and
    // the token is refused. An expiry equal to the present moment already counts as past.
    if (parsed.ec != std::errc() || parsed.ptr != token.data() + dot || expiresMs <= nowMs()) {
        return false;
    }
    // The token is computed afresh from the posted fields and compared as a whole, so a changed
    // client, redirect address, challenge, state or expiry makes it fail.
    return constantTimeEquals(token, formToken(form, expiresMs));
}

// Two limits on new users: a total, and a count over the last 60,000 ms. The reason for a refusal
// is returned as text, and an empty text means that a user may be created.
std::string SocialStandIn::newUserProblem() const {
    if (store_.userCount() >= kMaxUsers) {
        return "The stand-in holds " + std::to_string(kMaxUsers) +
               " test users, its most; sign in as one of them.";
    }
    if (store_.usersCreatedSince(nowMs() - 60 * 1000) >= kMaxNewUsersPerMinute) {
        return "Too many test users were made in the last minute; try again in a minute.";
    }
    return {};
}

bool SocialStandIn::handles(std::string_view path) const {
    // The slash after the base path matters: with the base "/social", "/social/me" belongs here
    // and "/socialize" does not.
    return path == basePath_ ||
           (path.starts_with(basePath_) && path.substr(basePath_.size()).starts_with('/'));
}

ServerResponse SocialStandIn::handle(const ServerRequest& request) {
    const Target target = splitTarget(asStd(request.target()));
    // Relies on handles having accepted the path, since substr throws when the path is shorter
    // than the base. With the base "/social", "/social/me" becomes "/me" and the base alone
    // becomes empty.
    const std::string_view path = target.path.substr(basePath_.size());
    const FormFields query = parseForm(target.query);
    const bool get = request.method() == http::verb::get;
    const bool post = request.method() == http::verb::post;

    // Each route tests path and method together, so a known path with the wrong method falls
    // through to the 404 at the end.
    if ((path.empty() || path == "/") && get) {
        return index();
    }
    if (path == "/oauth/authorize" && get) {
        return loginPage(query);
    }
    if (path == "/oauth/authorize" && post) {
        return login(parseForm(request.body()));
    }
    if (path == "/oauth/token" && post) {
        return exchangeCode(parseForm(request.body()));
    }
    if (path == "/me" && get) {
        return me(request, query);
    }
    if (path == "/me/friends" && get) {
        return friends(request, query);
    }
    constexpr std::string_view kPicture = "/picture";
    // The size test demands at least one character of id. "/7/picture" has 10 characters, more
    // than 8 + 1, and leaves "7"; "//picture" has 9 and is passed over.
    if (get && path.size() > kPicture.size() + 1 && path.ends_with(kPicture)) {
        const std::string_view id = path.substr(1, path.size() - 1 - kPicture.size());
        // Slashes are looked for before decoding, so the id must be a single path segment as
        // written. An id that cannot be decoded ends in the 404.
        if (id.find('/') == std::string_view::npos) {
            if (const auto decoded = percentDecode(id)) {
                return picture(*decoded);
            }
        }
    }
    return textResponse(http::status::not_found, "not found");
}

ServerResponse SocialStandIn::index() const {
    return htmlResponse(http::status::ok, socialIndexPage(basePath_, store_.users()));
}

ServerResponse SocialStandIn::loginPage(const FormFields& query) const {
    if (const std::string problem = loginRequestProblem(query); !problem.empty()) {
        return htmlResponse(http::status::bad_request, socialErrorPage(problem));
    }
    // The token is computed over the same query fields that the page puts in its hidden inputs, so
    // the posted form can be checked against it.
    return htmlResponse(http::status::ok,
                        socialLoginPage(basePath_, store_.users(), query,
                                        formToken(query, nowMs() + kFormLifetimeMs)));
}

ServerResponse SocialStandIn::login(const FormFields& form) {
    if (const std::string problem = loginRequestProblem(form); !problem.empty()) {
        return htmlResponse(http::status::bad_request, socialErrorPage(problem));
    }
    if (!formTokenHolds(form)) {
        return htmlResponse(http::status::forbidden,
                            socialErrorPage("The form has expired or did not come from this "
                                            "server's login page; open the login page again."));
    }
    std::optional<SocialUser> user;
    if (!field(form, "create").empty()) {
        const std::string name = field(form, "new_name");
        if (!isPrintableText(name, kMaxNameBytes)) {
            return htmlResponse(http::status::bad_request,
                                socialErrorPage("A test user needs a name of 1 to 64 bytes "
                                                "without control characters."));
        }
        const std::lock_guard counting(newUsers_);
        if (const std::string problem = newUserProblem(); !problem.empty()) {
            return htmlResponse(http::status::too_many_requests, socialErrorPage(problem));
        }
        user = store_.createUser(name, nowMs());
        Log::info(logLine("SocialStandIn - login(new user ", user->id, ")"));
    } else {
        user = store_.findUser(field(form, "user_id"));
    }
    if (!user) {
        return htmlResponse(http::status::bad_request, socialErrorPage("No such test user."));
    }
    const std::string redirect = field(form, "redirect_uri");
    const std::string code = store_.createCode(
        AuthorizationGrant{user->id, field(form, "client_id"), redirect,
                           field(form, "code_challenge"), nowMs() + kCodeLifetimeMs});
    std::string query = "code=" + percentEncode(code);
    if (const auto state = form.find("state"); state != form.end()) {
        query += "&state=" + percentEncode(state->second);
    }
    auto response = textResponse(http::status::found, "signed in");
    response.set(http::field::location, withQuery(redirect, query));
    response.set(http::field::cache_control, "no-store");
    return response;
}

ServerResponse SocialStandIn::exchangeCode(const FormFields& form) {
    if (field(form, "grant_type") != "authorization_code") {
        return tokenError("unsupported_grant_type", "only authorization_code is supported");
    }
    // The code is used up by this attempt, right or wrong, so it cannot be tried twice.
    const auto grant = store_.takeCode(field(form, "code"));
    if (!grant || grant->expiresMs <= nowMs()) {
        return tokenError("invalid_grant", "the code is unknown, used or expired");
    }
    if (grant->appId != field(form, "client_id") ||
        grant->redirectUri != field(form, "redirect_uri")) {
        return tokenError("invalid_grant", "the code was issued to another client or address");
    }
    if (!verifierMatchesChallenge(field(form, "code_verifier"), grant->codeChallenge)) {
        return tokenError("invalid_grant", "the code_verifier does not match the challenge");
    }
    // The install is recorded only after the code, client, address and verifier have all passed,
    // so a failed exchange does not mark the app as used.
    store_.markInstalled(grant->userId, grant->appId);
    const std::string token =
        store_.createToken(grant->userId, grant->appId, nowMs() + kTokenLifetimeMs);
    // The lifetime is kept in milliseconds, but expires_in is given in seconds, hence the division
    // by 1000.
    return jsonResponse(http::status::ok, {{"access_token", token},
                                           {"token_type", "bearer"},
                                           {"expires_in", kTokenLifetimeMs / 1000},
                                           {"user_id", grant->userId}});
}

std::optional<AccessGrant> SocialStandIn::grantOf(const ServerRequest& request,
                                                  const FormFields& query) const {
    std::string token = field(query, "access_token");
    const std::string_view authorization = asStd(request[http::field::authorization]);
    constexpr std::string_view kBearer = "Bearer ";
    // The header wins over the access_token in the query. The prefix is matched with this exact
    // case and a single space, and a header with nothing after it leaves the token empty, which
    // means no grant even if the query had one.
    if (authorization.starts_with(kBearer)) {
        token = std::string(authorization.substr(kBearer.size()));
    }
    if (token.empty()) {
        return std::nullopt;
    }
    return store_.findToken(token, nowMs());
}

ServerResponse SocialStandIn::me(const ServerRequest& request, const FormFields& query) const {
    const auto grant = grantOf(request, query);
    // A token whose user can no longer be found gets the same answer as an invalid token.
    const auto user = grant ? store_.findUser(grant->userId) : std::nullopt;
    if (!user) {
        return graphError(http::status::unauthorized, "Invalid OAuth access token.", 190);
    }
    return jsonResponse(http::status::ok, {{"id", user->id}, {"name", user->name}});
}

ServerResponse SocialStandIn::friends(const ServerRequest& request, const FormFields& query) const {
    const auto grant = grantOf(request, query);
    if (!grant) {
        return graphError(http::status::unauthorized, "Invalid OAuth access token.", 190);
    }
    // The flag is added only on request, when the fields parameter contains the word, as in
    // "id,name,installed".
    const bool withInstalled = field(query, "fields").find("installed") != std::string::npos;
    auto data = nlohmann::json::array();
    for (const SocialFriend& friendOf : store_.friends(grant->userId, grant->appId)) {
        nlohmann::json entry{{"id", friendOf.user.id}, {"name", friendOf.user.name}};
        // As the real service does, the flag is there only for friends who use the app.
        if (withInstalled && friendOf.installed) {
            entry["installed"] = true;
        }
        data.push_back(std::move(entry));
    }
    // Counted before data is moved into the answer below; asking for the size inside that list
    // would read an array that has already been moved from.
    const auto count = data.size();
    return jsonResponse(http::status::ok,
                        {{"data", std::move(data)}, {"summary", {{"total_count", count}}}});
}

ServerResponse SocialStandIn::picture(std::string_view userId) const {
    const auto user = store_.findUser(std::string(userId));
    if (!user) {
        return textResponse(http::status::not_found, "no such user");
    }
    auto response =
        makeResponse(http::status::ok, "image/png", encodePng(avatarPicture(user->id, user->name)));
    // 3600 seconds lets a browser keep the picture for an hour without asking again.
    response.set(http::field::cache_control, "max-age=3600");
    return response;
}

}  // namespace devserver
