/*
 * Signs a user in to a social web service through the system browser and makes requests in that
 * user's name. A login waits on a loopback port, checks the redirect's state and trades its code
 * for a token; a stored session skips these steps. Both ways end in verify, which asks the service
 * whose token it is before it saves the session and sets session_. Requests go through send, which
 * delivers at most one outcome. Callbacks hold alive_ weakly and do nothing once the client is
 * gone.
 */
#include "platform/social/DesktopSocialClient.h"

#include "platform/runtime/Browser.h"
#include "platform/runtime/EventLoop.h"
#include "platform/runtime/Log.h"
#include "platform/social/DesktopLoginView.h"
#include "platform/social/OAuthText.h"

namespace platform::social {

using platform::runtime::HttpRequest;
using platform::runtime::Log;
using platform::runtime::logLine;

namespace {

// At six bits a character, as for the verifier below, 24 bytes make 32 characters.
constexpr std::size_t kStateBytes = 24;
// 32 random bytes make a verifier of 43 characters, the shortest PKCE allows.
constexpr std::size_t kVerifierBytes = 32;

// Gives none for a missing field, a field of another type and a body that is no object, so callers
// can pass in a reply that did not parse.
std::optional<std::string> textField(const nlohmann::json& body, const char* name) {
    if (!body.is_object()) {
        return std::nullopt;
    }
    const auto found = body.find(name);
    if (found == body.end() || !found->is_string()) {
        return std::nullopt;
    }
    return found->get<std::string>();
}

}  // namespace

// One interactive login: what the browser must bring back, and where the outcome goes.
struct DesktopSocialClient::Login {
    // Held weakly because the view's listener keeps a handler that owns this login; a strong
    // reference would close a cycle and neither would be freed.
    std::weak_ptr<DesktopLoginView> view;
    std::string state;
    std::string verifier;
    std::string redirectUri;
    OnSession onSession;
    OnFailure onFailure;
    // Set once a redirect with the right state and an outcome was accepted; later redirects are
    // turned away.
    bool answered = false;

    // The view is gone or disposed: the login must not call back.
    bool abandoned() const {
        const auto shown = view.lock();
        return !shown || shown->disposed();
    }
};

// store_ is built from config_, as the parameter has been moved from by then, so config_ must be
// declared before store_ in the class.
DesktopSocialClient::DesktopSocialClient(runtime::EventLoop& loop,
                                         std::shared_ptr<runtime::HttpClient> http, Config config)
    : loop_(loop),
      http_(std::move(http)),
      config_(std::move(config)),
      store_(config_.sessionFolder) {
    // Paths are appended with their own leading slash, so a base address ending in "//" loses
    // both.
    while (config_.baseUrl.ends_with('/')) {
        config_.baseUrl.pop_back();
    }
}

// Releasing alive_ is what silences timers, HTTP answers and posted tasks still under way: their
// weak references no longer lock.
DesktopSocialClient::~DesktopSocialClient() = default;

// For failures known before any request is made. Posting them means the caller's handler does not
// run inside the call that it was passed to.
void DesktopSocialClient::fail(OnFailure onFailure, SocialFailure failure) {
    std::weak_ptr<bool> alive = alive_;
    loop_.post([alive, onFailure = std::move(onFailure), failure = std::move(failure)] {
        if (alive.lock() && onFailure) {
            onFailure(failure);
        }
    });
}

// Understands two shapes of error: an object with "code" and "message", and the OAuth form, where
// "error" is a string and "error_description" may explain it. Anything else is described by its
// status alone.
SocialFailure DesktopSocialClient::failureOf(int status, const nlohmann::json& body) {
    if (body.is_object()) {
        const auto error = body.find("error");
        if (error != body.end() && error->is_object()) {
            SocialFailure failure;
            if (const auto code = error->find("code");
                code != error->end() && code->is_number_integer()) {
                failure.code = code->get<int>();
            }
            failure.message = textField(*error, "message").value_or("");
            return failure;
        }
        if (error != body.end() && error->is_string()) {
            return {std::nullopt, textField(body, "error_description").value_or(*error)};
        }
    }
    return {std::nullopt, logLine("the service answered with status ", status)};
}

void DesktopSocialClient::send(HttpRequest request, OnJson onJson, OnFailure onFailure) {
    // The HTTP client has no timeout: the loop's timer ends a request that never answers.
    struct Pending {
        OnJson onJson;
        OnFailure onFailure;
        runtime::EventLoop::TimerId timer = 0;
        bool done = false;
    };
    // The timer and both HTTP callbacks share this record. Whichever runs first sets done, and the
    // others then return at once, so a late answer after a timeout is dropped.
    auto pending = std::make_shared<Pending>(Pending{std::move(onJson), std::move(onFailure)});
    std::weak_ptr<bool> alive = alive_;
    runtime::EventLoop* loop = &loop_;
    // The timer is set before the request starts, so its id is already in place when a callback
    // wants to clear it.
    pending->timer = loop_.setTimeout(config_.requestTimeoutMs, [pending, alive] {
        if (pending->done) {
            return;
        }
        pending->done = true;
        if (alive.lock() && pending->onFailure) {
            pending->onFailure({std::nullopt, "the social service did not answer in time"});
        }
    });
    http_->request(
        std::move(request),
        [pending, alive, loop](runtime::HttpResponse response) {
            if (pending->done) {
                return;
            }
            pending->done = true;
            // Checked before the loop is touched, since the plain pointer to it says nothing about
            // whether the loop still exists.
            if (!alive.lock()) {
                return;
            }
            loop->clearTimer(pending->timer);
            // With exceptions turned off, a broken body becomes a discarded value. It is no
            // object, so the readers of the reply find no fields in it.
            const auto body = nlohmann::json::parse(response.body, nullptr, false);
            pending->onJson(response.status, body);
        },
        [pending, alive, loop](runtime::HttpFailure, std::string message) {
            if (pending->done) {
                return;
            }
            pending->done = true;
            if (!alive.lock()) {
                return;
            }
            loop->clearTimer(pending->timer);
            pending->onFailure({std::nullopt, std::move(message)});
        });
}

// Asks the service for the token's owner. Only a 200 with an "id" counts, and the user's id and
// name are taken from that reply, not from the candidate. send checks alive_ before it runs the
// handler, which is why capturing this is enough there.
void DesktopSocialClient::verify(const SocialSession& candidate, bool forgetWhenRefused,
                                 OnSession onSession, OnFailure onFailure) {
    HttpRequest request;
    request.method = "GET";
    request.url = config_.baseUrl + "/me";
    request.headers = {{"Authorization", "Bearer " + candidate.accessToken}};
    send(
        std::move(request),
        [this, candidate, forgetWhenRefused, onSession, onFailure](int status,
                                                                   const nlohmann::json& body) {
            const auto id = textField(body, "id");
            if (status != 200 || !id) {
                const SocialFailure failure = failureOf(status, body);
                Log::debug(logLine("DesktopSocialClient - verify(refused, ", failure.message, ")"));
                // A 401 removes the stored session, while a 503 keeps it for another try. A
                // timeout or a lost connection keeps it too, as those go directly to onFailure.
                if (forgetWhenRefused && status >= 400 && status < 500) {
                    // The service no longer takes this session; offering it again is useless.
                    store_.remove(config_.appId);
                }
                onFailure(failure);
                return;
            }
            SocialSession session{candidate.accessToken,
                                  {*id, textField(body, "name").value_or("")}};
            // Saved and set before onSession runs, so its handler can already call graphRequest.
            store_.save(config_.appId, session);
            session_ = session;
            Log::debug(logLine("DesktopSocialClient - verify(", session.user.id, ")"));
            onSession(session);
        },
        onFailure);
}

void DesktopSocialClient::initialise(const std::string& appId, OnSession onSession,
                                     OnFailure onFailure) {
    // Set before the stored session is looked up, because a later login needs the id even when
    // nothing is stored.
    config_.appId = appId;
    const auto stored = store_.load(appId);
    if (!stored) {
        fail(std::move(onFailure), {std::nullopt, "no session is stored"});
        return;
    }
    Log::debug("DesktopSocialClient - initialise(a stored session)");
    // A stored session may have expired, so it counts only after the service has confirmed it.
    verify(*stored, true, std::move(onSession), std::move(onFailure));
}

std::shared_ptr<LoginView> DesktopSocialClient::makeLoginView() {
    return std::make_shared<DesktopLoginView>(loop_.io());
}

// The page gets only the hash of the verifier. The verifier itself follows in exchangeCode, so a
// code that was intercepted is of no use without it.
std::string DesktopSocialClient::authorizeUrl(const std::string& redirectUri,
                                              const std::string& state,
                                              const std::string& codeChallenge) const {
    return config_.baseUrl + "/oauth/authorize?" +
           formEncode({{"client_id", config_.appId},
                       {"redirect_uri", redirectUri},
                       {"response_type", "code"},
                       {"state", state},
                       {"code_challenge", codeChallenge},
                       {"code_challenge_method", "S256"}});
}

void DesktopSocialClient::logIn(std::shared_ptr<LoginView> view, OnSession onSession,
                                OnFailure onFailure) {
    // A null view and a view of another kind both fail the cast and end in a posted failure.
    const auto desktop = std::dynamic_pointer_cast<DesktopLoginView>(view);
    if (!desktop) {
        fail(std::move(onFailure), {std::nullopt, "the login needs a desktop login view"});
        return;
    }
    // A disposed view means that the login must not call back, so not even a failure is posted.
    if (desktop->disposed()) {
        return;
    }
    auto login = std::make_shared<Login>();
    login->view = desktop;
    login->state = randomUrlSafeText(kStateBytes);
    login->verifier = randomUrlSafeText(kVerifierBytes);
    login->onSession = std::move(onSession);
    login->onFailure = std::move(onFailure);

    std::weak_ptr<bool> alive = alive_;
    // The handler owns the login, which therefore lives at least as long as the port waits for the
    // browser.
    const auto redirect =
        desktop->listen([this, alive, login](const LoopbackRedirectListener::Request& request) {
            if (!alive.lock()) {
                return LoopbackRedirectListener::Answer{410, "<p>The game has closed.</p>"};
            }
            return onRedirect(login, request);
        });
    // Trouble with the port is a matter for the view's error handler, which listen() goes through,
    // and not for onFailure.
    if (!redirect) {
        return;
    }
    // Known only now, as it contains the port that was opened. The token request must repeat
    // exactly this address.
    login->redirectUri = *redirect;
    Log::info("DesktopSocialClient - logIn(the login page opens in the browser)");
    if (!runtime::Browser::open(
            authorizeUrl(login->redirectUri, login->state, codeChallengeS256(login->verifier)))) {
        // This closes the port as well, since no browser will come back to it.
        desktop->reportError(DesktopLoginView::ERROR_NO_BROWSER,
                             "the system browser could not be opened");
    }
}

// Runs inside the listener's handler and must return the page for the browser, so it only judges
// the request and posts the rest. The checks go from path to login to state to outcome, and a
// request that fails one of them leaves the login waiting.
LoopbackRedirectListener::Answer DesktopSocialClient::onRedirect(
    const std::shared_ptr<Login>& login, const LoopbackRedirectListener::Request& request) {
    if (request.path != DesktopLoginView::REDIRECT_PATH) {
        return {404, "<p>Not found.</p>"};
    }
    if (login->answered || login->abandoned()) {
        return {410, "<p>This login has already ended.</p>"};
    }
    // A missing field reads as empty text, which cannot equal the random state.
    const auto field = [&](const char* name) {
        const auto found = request.query.find(name);
        return found == request.query.end() ? std::string() : found->second;
    };
    // Anything on this machine may call the port; only the answer to our own request counts.
    if (field("state") != login->state) {
        return {400, "<p>This answer does not belong to the login in progress.</p>"};
    }
    const std::string code = field("code");
    const std::string error = field("error");
    if (code.empty() && error.empty()) {
        return {400, "<p>The answer carries no code.</p>"};
    }
    // Marked here and not in the posted task, so that a second redirect arriving before that task
    // runs gets 410.
    login->answered = true;
    std::weak_ptr<bool> alive = alive_;
    // The outcome goes on after the page is answered, outside the listener's handler.
    loop_.post([this, alive, login, code, error, description = field("error_description")] {
        // The client or the view may have gone between the answer and this task, so both are
        // checked again.
        if (!alive.lock() || login->abandoned()) {
            return;
        }
        // Closing the port destroys the listener together with its handler, which must not happen
        // while that handler is running.
        if (const auto view = login->view.lock()) {
            view->stopListening();
        }
        // An error wins over a code when the redirect carries both.
        if (!error.empty()) {
            login->onFailure({std::nullopt, description.empty() ? error : description});
            return;
        }
        exchangeCode(login, code);
    });
    if (!error.empty()) {
        return {200, "<p>The login did not complete. You can close this window.</p>"};
    }
    return {200, "<p>Signed in. You can close this window and go back to the game.</p>"};
}

// Trades the code for a token and has verify confirm it. The view may be disposed of during either
// request, so the login is checked again before each callback to the owner.
void DesktopSocialClient::exchangeCode(const std::shared_ptr<Login>& login,
                                       const std::string& code) {
    HttpRequest request;
    request.method = "POST";
    request.url = config_.baseUrl + "/oauth/token";
    request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
    request.body = formEncode({{"grant_type", "authorization_code"},
                               {"code", code},
                               {"client_id", config_.appId},
                               {"redirect_uri", login->redirectUri},
                               {"code_verifier", login->verifier}});
    const OnFailure failed = [login](const SocialFailure& failure) {
        if (!login->abandoned()) {
            login->onFailure(failure);
        }
    };
    send(
        std::move(request),
        [this, login, failed](int status, const nlohmann::json& body) {
            const auto token = textField(body, "access_token");
            // An empty token counts as none, even with status 200.
            if (status != 200 || !token || token->empty()) {
                failed(failureOf(status, body));
                return;
            }
            if (login->abandoned()) {
                return;
            }
            const SocialSession candidate{*token, {textField(body, "user_id").value_or(""), ""}};
            // False because this token was never stored: if it is refused, a session saved earlier
            // must stay in the store.
            verify(
                candidate, false,
                [login](const SocialSession& session) {
                    if (!login->abandoned()) {
                        login->onSession(session);
                    }
                },
                failed);
        },
        failed);
}

// Gives a copy of the user without the access token; none until verify has succeeded.
std::optional<SocialUser> DesktopSocialClient::currentSession() const {
    if (!session_) {
        return std::nullopt;
    }
    return session_->user;
}

// Both values are encoded, so a slash in the id stays part of it and an ampersand in the type
// starts no new parameter. The address carries no token.
std::string DesktopSocialClient::pictureUrl(const std::string& userId,
                                            const std::string& type) const {
    return config_.baseUrl + "/" + percentEncode(userId) + "/picture?type=" + percentEncode(type);
}

// The path is appended as it stands, so it must begin with a slash and be encoded already; with
// params it must not hold a question mark of its own.
void DesktopSocialClient::graphRequest(const std::string& path, const GraphParams& params,
                                       OnGraph onGraph, OnFailure onFailure) {
    if (!session_) {
        fail(std::move(onFailure), {std::nullopt, "no one is signed in"});
        return;
    }
    HttpRequest request;
    request.method = "GET";
    request.url = config_.baseUrl + path;
    if (!params.empty()) {
        request.url += "?" + formEncode(params);
    }
    request.headers = {{"Authorization", "Bearer " + session_->accessToken}};
    send(
        std::move(request),
        [onGraph, onFailure](int status, const nlohmann::json& body) {
            // A reply that is valid JSON but no object, such as a list, is a failure too, so
            // onGraph can rely on getting an object.
            if (status != 200 || !body.is_object()) {
                onFailure(failureOf(status, body));
                return;
            }
            onGraph(body);
        },
        onFailure);
}

}  // namespace platform::social
