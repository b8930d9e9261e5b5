#include "server/console/ConsoleAuth.h"

#include <utility>

#include "server/base/Crypto.h"

namespace devserver {
namespace {

// The value of one cookie of a Cookie header ("a=1; b=2").
std::optional<std::string> cookieValue(std::string_view header, std::string_view name) {
    while (!header.empty()) {
        const std::size_t end = header.find(';');
        std::string_view pair = header.substr(0, end);
        // Moves on past the semicolon; after the last pair the header becomes empty, which ends
        // the loop.
        header = end == std::string_view::npos ? std::string_view() : header.substr(end + 1);
        while (!pair.empty() && pair.front() == ' ') {
            pair.remove_prefix(1);
        }
        const std::size_t equals = pair.find('=');
        if (equals != std::string_view::npos && pair.substr(0, equals) == name) {
            // Split at the first equals sign, so the value may contain others.
            return std::string(pair.substr(equals + 1));
        }
    }
    return std::nullopt;
}

}  // namespace

ConsoleAuth::ConsoleAuth(std::string secret)
    : secret_(secret.empty() ? randomToken() + randomToken() : std::move(secret)) {}

bool ConsoleAuth::isSecret(std::string_view candidate) const {
    return constantTimeEquals(candidate, secret_);
}

std::string ConsoleAuth::openSession() {
    const std::lock_guard lock(mutex_);
    if (sessions_.size() >= kMaxSessions) {
        sessions_.erase(opened_.begin()->second);
        opened_.erase(opened_.begin());
    }
    std::string id = randomToken() + randomToken();
    sessions_[id] = Session{randomToken()};
    opened_[nextNumber_++] = id;
    return id;
}

std::optional<ConsoleAuth::Session> ConsoleAuth::sessionOf(const ServerRequest& request) const {
    const auto cookie = cookieValue(asStd(request[boost::beast::http::field::cookie]), kCookieName);
    if (!cookie) {
        return std::nullopt;
    }
    const std::lock_guard lock(mutex_);
    for (const auto& [id, session] : sessions_) {
        if (constantTimeEquals(id, *cookie)) {
            return session;
        }
    }
    return std::nullopt;
}

bool ConsoleAuth::allowsChange(const ServerRequest& request, const Session& session,
                               std::string_view formToken) const {
    if (!constantTimeEquals(formToken, session.csrfToken)) {
        return false;
    }
    // A browser says where a form was sent from; it must be the console itself. Browsers send
    // the Origin of every form POST; "null" (an opaque origin: a sandboxed frame, a data: page,
    // or a page that withholds its referrer) and any other site are refused. A program that is
    // no browser sends neither header and is held by the token alone.
    const auto origin = request.find(boost::beast::http::field::origin);
    if (origin != request.end()) {
        const std::string_view host = asStd(request[boost::beast::http::field::host]);
        if (asStd(origin->value()) != "http://" + std::string(host)) {
            return false;
        }
    }
    const std::string_view fetchSite = asStd(request["Sec-Fetch-Site"]);
    return fetchSite.empty() || fetchSite == "same-origin";
}

std::string ConsoleAuth::cookieFor(const std::string& sessionId) {
    return std::string(kCookieName) + "=" + sessionId + "; Path=/; HttpOnly; SameSite=Strict";
}

}  // namespace devserver
