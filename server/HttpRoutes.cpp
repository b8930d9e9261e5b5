/*
 * Turns each HTTP request into a response by testing its path against a fixed sequence of prefixes
 * and exact names, and sends what matches nothing to a plain 404. API calls go to the dispatcher,
 * which hands framed bytes to a callback; the other routes are answered directly, by this class or
 * by the page objects it holds or refers to. handleAsync() is the full entry, because it carries
 * the connection's context and lets an API call answer later, while handle() needs the answer
 * before it returns. answersOnAnyThread() sorts requests by the same paths, so a route added to
 * handle() needs a decision there too.
 */
#include "server/HttpRoutes.h"

#include <charconv>

#include "platform/runtime/Log.h"

#include "server/http/UrlCodec.h"
#include "server/image/Pictures.h"
#include "server/image/PngWriter.h"
#include "server/metrics/ServerMetrics.h"
#include "server/rooms/RoomCatalogue.h"
#include "server/storage/Database.h"

namespace devserver {

namespace http = boost::beast::http;
using platform::runtime::Log;
using platform::runtime::logLine;

namespace {

constexpr std::string_view kApiPrefix = "/api/";
constexpr std::string_view kCaptchaPrefix = "/captcha/";

// The status is 200 even when the frame holds an error, so API clients read the outcome from the
// frame; no-store keeps caches from replaying an answer.
ServerResponse framedResponse(std::string body) {
    auto response = makeResponse(http::status::ok, "application/octet-stream", std::move(body));
    response.set(http::field::cache_control, "no-store");
    return response;
}

// A method number written in plain decimal digits, without sign or leading zeros.
std::optional<int> methodNumber(std::string_view text) {
    // Six characters at most keep the value at or below 999999, well inside an int. "0" passes,
    // while "007" is refused.
    if (text.empty() || text.size() > 6 || (text.size() > 1 && text.front() == '0')) {
        return std::nullopt;
    }
    int number = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), number);
    // from_chars stops at the first character that is no digit, so "12a" parses as 12 with ptr
    // short of the end; comparing ptr with the end refuses it.
    if (result.ec != std::errc() || result.ptr != text.data() + text.size()) {
        return std::nullopt;
    }
    return number;
}

int dimension(const FormFields& query, const std::string& name, int fallback) {
    const auto found = query.find(name);
    int value = fallback;
    if (found != query.end()) {
        // from_chars leaves value alone when it finds no number or one too large for an int, so
        // the fallback stands; it ignores what follows the digits, so "300px" gives 300.
        std::from_chars(found->second.data(), found->second.data() + found->second.size(), value);
    }
    return value;
}

}  // namespace

// The four arguments are kept as references and must outlive this object.
HttpRoutes::HttpRoutes(RpcEnvironment& env, const RpcDispatcher& dispatcher, SocialStandIn& social,
                       const StaticFiles& staticFiles)
    : env_(env),
      dispatcher_(dispatcher),
      social_(social),
      staticFiles_(staticFiles),
      payments_(env.storage.database(), env.clock, env.publicBaseUrl, env.game.vault, env.metrics),
      popupSignIn_(env, dispatcher) {}

ServerResponse HttpRoutes::handle(const ServerRequest& request) {
    const Target target = splitTarget(asStd(request.target()));
    if (target.path.starts_with(kApiPrefix)) {
        return api(request, target.path.substr(kApiPrefix.size()));
    }
    if (target.path == "/health" && request.method() == http::verb::get) {
        return textResponse(http::status::ok, "ok");
    }
    if (target.path == "/health/ready" && request.method() == http::verb::get) {
        return readiness();
    }
    // Without a scrape function from setMetrics() the path falls through to the later routes.
    if (target.path == "/metrics" && request.method() == http::verb::get && scrapeMetrics_) {
        auto response =
            makeResponse(http::status::ok, ServerMetrics::kContentType, scrapeMetrics_());
        response.set(http::field::cache_control, "no-store");
        return response;
    }
    if (target.path.starts_with(kCaptchaPrefix) && target.path.ends_with(".png") &&
        request.method() == http::verb::get) {
        // Both affixes were checked above, so cutting the four characters of ".png" cannot run
        // below zero: "/captcha/ab12.png" leaves the key "ab12".
        const std::string_view file = target.path.substr(kCaptchaPrefix.size());
        return captcha(file.substr(0, file.size() - 4), target.query);
    }
    if (env_.game.testPayments && payments_.handles(target.path)) {
        return payments_.handle(request);
    }
    if (popupSignIn_.handles(target.path)) {
        return popupSignIn_.handle(request);
    }
    if (social_.handles(target.path)) {
        return social_.handle(request);
    }
    if (staticFiles_.handles(target.path)) {
        return staticFiles_.handle(request);
    }
    return textResponse(http::status::not_found, "not found");
}

// Only API calls may keep respond for later; every other route is finished by handle() and
// answered before this returns.
void HttpRoutes::handleAsync(const ServerRequest& request, const RequestContext& context,
                             Respond respond) {
    const Target target = splitTarget(asStd(request.target()));
    if (target.path.starts_with(kApiPrefix)) {
        api(request, target.path.substr(kApiPrefix.size()), context, std::move(respond));
        return;
    }
    respond(handle(request));
}

bool HttpRoutes::answersOnAnyThread(const ServerRequest& request) const {
    const Target target = splitTarget(asStd(request.target()));
    // The health checks (readiness waits on the database), and the pages that reach only
    // storage: the payment page, the captcha pictures and the social stand-in's pages. Never on
    // the server's own thread.
    if (target.path == "/health" || target.path == "/health/ready" ||
        payments_.handles(target.path) || target.path.starts_with(kCaptchaPrefix) ||
        popupSignIn_.handles(target.path) || social_.handles(target.path)) {
        return true;
    }
    if (!target.path.starts_with(kApiPrefix)) {
        return false;
    }
    const auto method = methodNumber(target.path.substr(kApiPrefix.size()));
    // Text that is no method number yields false, so its refusal is written on the server's own
    // thread. For a real number the dispatcher decides, told whether the room catalogue is bound
    // to that thread.
    return method && dispatcher_.answersOnAnyThread(*method, env_.rooms.keptOnServerThread());
}

// Works from the target alone. An API client expects a frame, so it gets the error inside a 200
// answer; other clients get a plain 413.
ServerResponse HttpRoutes::rejectOversize(const ServerRequest& header) {
    if (splitTarget(asStd(header.target())).path.starts_with(kApiPrefix)) {
        return framedResponse(frameReply(RpcReply::error(
            ErrorCode::InvalidMessageFormat, "The request body is over the limit of 1 MiB")));
    }
    return textResponse(http::status::payload_too_large, "request body too large");
}

// Runs the asynchronous overload with a callback that stores the response in a local, so it suits
// methods that answer during the dispatch call. An empty local afterwards becomes an InternalError
// frame.
ServerResponse HttpRoutes::api(const ServerRequest& request, std::string_view number) {
    std::optional<ServerResponse> answer;
    api(request, number, RequestContext{},
        [&answer](ServerResponse response) { answer = std::move(response); });
    if (!answer) {
        return framedResponse(frameReply(RpcReply::error(
            ErrorCode::InternalError, "The method answers only through the asynchronous path")));
    }
    return std::move(*answer);
}

void HttpRoutes::api(const ServerRequest& request, std::string_view number,
                     const RequestContext& context, Respond respond) {
    if (request.method() != http::verb::post) {
        auto response = textResponse(http::status::method_not_allowed, "API calls are POST");
        response.set(http::field::allow, "POST");
        respond(std::move(response));
        return;
    }
    const auto method = methodNumber(number);
    // From here on refusals are frames, unlike the plain 405 above.
    if (!method) {
        respond(framedResponse(frameReply(
            RpcReply::error(ErrorCode::UnsupportedMethod, "The API method must be a number"))));
        return;
    }
    std::optional<std::string> token;
    // A missing header reads as an empty string in Beast, so a missing and an empty token both
    // reach the dispatcher as no token.
    if (const auto header = request["playertoken"]; !header.empty()) {
        token = std::string(header);
    }
    dispatcher_.dispatch(env_, *method, request.body(), token,
                         clientAddress(context.peerAddress, request, proxies_),
                         [respond = std::move(respond)](std::string framed) {
                             respond(framedResponse(std::move(framed)));
                         });
}

ServerResponse HttpRoutes::readiness() const {
    try {
        // COUNT(*) gives one row even for an empty table, so a row proves that the database
        // answered. A StorageError is logged and counted, then ends in the same 503 as a missing
        // row.
        Statement probe = env_.storage.database().prepare("SELECT COUNT(*) FROM schema_version");
        if (probe.step()) {
            return textResponse(http::status::ok, "ready");
        }
    } catch (const StorageError& failure) {
        Log::warning(logLine("HttpRoutes - readiness(", failure.what(), ")"));
        if (env_.metrics != nullptr) {
            env_.metrics->countDatabaseError();
        }
    }
    return textResponse(http::status::service_unavailable, "the database does not answer");
}

// The key is looked up with the current time, and the picture is drawn from the stored answer on
// each request; width and height default to 200 and 60.
ServerResponse HttpRoutes::captcha(std::string_view key, std::string_view query) const {
    const auto answer = env_.storage.captchas().answer(std::string(key), env_.nowMs());
    if (!answer) {
        return textResponse(http::status::not_found, "no such captcha");
    }
    const FormFields fields = parseForm(query);
    auto response = makeResponse(http::status::ok, "image/png",
                                 encodePng(captchaPicture(*answer, dimension(fields, "width", 200),
                                                          dimension(fields, "height", 60))));
    response.set(http::field::cache_control, "no-store");
    return response;
}

}  // namespace devserver
