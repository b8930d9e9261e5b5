/*
 * Signs the player in by a loop of asynchronous steps. Each pass probes the network and offers the
 * current token to the backend; a refusal leads to the social step, whose session supplies a new
 * token and starts another pass. A pass takes a new number from chain_, and answers carrying an
 * older number are ignored. Callbacks also hold a weak pointer to alive_, which they lock before
 * touching the object, since an answer may come after its destruction.
 */
#include "online/SignInChain.h"

#include <utility>

#include "ZorAlert.h"
#include "ZorProfile.h"
#include "ZorRoot.h"
#include "bridge/Client.h"
#include "bridge/generated/VelloroError.h"
#include "platform/display/Engine.h"
#include "platform/runtime/Log.h"
#include "utils/velloro/DisplayStage.h"

namespace zor {

using platform::runtime::Log;
using platform::runtime::logLine;
using platform::social::LoginView;
using platform::social::SocialFailure;
using platform::social::SocialSession;

namespace {

void showAlert(const std::string& text, bool ok, std::function<void()> callback = {}) {
    if (ZorAlert* alert = ZorRoot::alert()) {
        alert->showAlert(text, ok, std::move(callback));
    }
}

void hideAlert() {
    if (ZorAlert* alert = ZorRoot::alert()) {
        alert->hideAlert();
    }
}

}  // namespace

SignInChain::SignInChain(OnlineNetwork network, velloro::StageHandle stage)
    : network_(std::move(network)), stage_(std::move(stage)) {}

SignInChain::~SignInChain() {
    disposeWebView();
}

// The engine's stage is looked up at the time of the call, so the chain can be constructed before
// an engine exists. With neither a given stage nor an engine, the handle is empty.
velloro::StageHandle SignInChain::signInStage() const {
    if (stage_) {
        return stage_;
    }
    if (platform::display::Engine* engine = platform::display::Engine::current()) {
        return velloro::displayStage(engine->stage().sharedFromThis());
    }
    return {};
}

// A null client counts as signed out, which keeps signedIn_ and client_ in agreement.
void SignInChain::setSignedIn(std::shared_ptr<velloro::Client> client) {
    client_ = std::move(client);
    signedIn_ = client_ != nullptr;
}

void SignInChain::run(std::function<void()> callback) {
    Log::debug("ZorConnPF - velloroQuickConnect()");
    callback_ = std::move(callback);
    // Reset here and not in startChain, because the social step calls startChain again and the
    // count has to survive those passes.
    socialRounds_ = 0;
    startChain();
}

// Clears the previous session and login view before anything is asked, so signedIn() is false
// while a pass is under way. token_ is kept, as it is what this pass offers to the backend.
void SignInChain::startChain() {
    showAlert(MSG_CONNECTING, false);
    client_.reset();
    signedIn_ = false;
    disposeWebView();
    // From here on, answers to an earlier pass fail the current() test.
    const std::uint64_t chain = ++chain_;
    if (!network_.probeReachability) {
        // Without a probe the pass ends at once, through the same path as an unreachable network.
        onReachability(chain, false);
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    network_.probeReachability(ZorRoot::settings().reachabilityUrl, [this, alive, chain](bool ok) {
        if (alive.lock()) {
            onReachability(chain, ok);
        }
    });
}

void SignInChain::onReachability(std::uint64_t chain, bool reachable) {
    if (!current(chain)) {
        return;
    }
    Log::debug(logLine("ZorConnPF - reachability(", reachable, ")"));
    if (!reachable || !network_.facebookOAuthConnect) {
        showAlert(MSG_NO_CONNECTION, true);
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    network_.facebookOAuthConnect(
        signInStage(), ZorRoot::settings().gameId, token_,
        [this, alive, chain](std::shared_ptr<velloro::Client> client, const std::string& userId) {
            if (alive.lock()) {
                onBackendClient(chain, std::move(client), userId);
            }
        },
        [this, alive, chain](const velloro::VelloroError& error) {
            if (alive.lock()) {
                onBackendError(chain, error);
            }
        });
}

void SignInChain::onBackendClient(std::uint64_t chain, std::shared_ptr<velloro::Client> client,
                                  const std::string& userId) {
    if (!current(chain)) {
        return;
    }
    Log::debug(logLine("ZorConnPF - signedIn(", userId, ")"));
    hideAlert();
    client_ = std::move(client);
    // Session, flag and profile are all set before the callback runs, so it can already use
    // client() and signedIn(). The alert is hidden earlier too, so one that the callback shows
    // stays up.
    signedIn_ = true;
    if (ZorProfile* prof = ZorRoot::prof()) {
        prof->data().username = userId;
        prof->saveData();
    }
    if (callback_) {
        callback_();
    }
}

void SignInChain::onBackendError(std::uint64_t chain, const velloro::VelloroError& error) {
    if (!current(chain)) {
        return;
    }
    signedIn_ = false;
    Log::debug(logLine("ZorConnPF - signInFailed(", error.typeName(), ", ", error.message(), ")"));
    // With a limit of 2, the first and second refusals each start a social step and the third ends
    // the sign-in, so one run asks the backend at most three times.
    if (socialRounds_ >= MAX_SOCIAL_ROUNDS) {
        // The backend refused the tokens the social step gave: going round again would only
        // offer the same session once more.
        showAlert(MSG_PROBLEM, true);
        return;
    }
    ++socialRounds_;
    startSocialStep(chain);
}

void SignInChain::startSocialStep(std::uint64_t chain) {
    showAlert(MSG_AUTHENTICATING, false);
    const auto social = network_.social;
    if (!social) {
        showAlert(MSG_PROBLEM, true);
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    // A stored session goes straight back to the backend without a login view. Failure here isn't
    // shown as an error: it means that the player has to log in, so the view opens.
    social->initialise(
        ZorRoot::settings().facebookAppId,
        [this, alive, chain](const SocialSession& session) {
            if (alive.lock()) {
                onSocialSession(chain, session);
            }
        },
        [this, alive, chain](const SocialFailure& failure) {
            // The number is tested here because openLoginView doesn't test it; onSocialSession
            // does so itself.
            if (alive.lock() && current(chain)) {
                Log::debug(logLine("ZorConnPF - noStoredSession(", failure.message, ")"));
                openLoginView(chain);
            }
        });
}

// Expects a social client, which startSocialStep has checked. The view is stored in webView_
// before the login starts, because the handlers below recognise their own login by comparing
// against that member.
void SignInChain::openLoginView(std::uint64_t chain) {
    const auto social = network_.social;
    webView_ = social->makeLoginView();
    std::weak_ptr<bool> alive = alive_;
    // The handlers hold the view weakly, so that a handler stored in the view doesn't keep the
    // view itself alive.
    std::weak_ptr<LoginView> view = webView_;
    webView_->setErrorHandler([this, alive, chain, view](int errorId, const std::string& message) {
        const auto shown = view.lock();
        if (alive.lock() && current(chain) && shown && shown == webView_) {
            onLoginViewError(chain, errorId, message);
        }
    });
    // Shown before logIn, so an answer arriving during that call finds this alert in place to
    // hide. Cancelling empties webView_, which makes stillShown false for the login's later
    // answers.
    showAlert(MSG_AUTHENTICATING, false, [this, alive] {
        if (alive.lock()) {
            Log::debug("ZorConnPF - loginCancelled()");
            disposeWebView();
        }
    });
    // A login whose view was cancelled or forgot has ended for the chain, whatever it says.
    const auto stillShown = [this, view] { return view.lock() && view.lock() == webView_; };
    social->logIn(
        webView_,
        [this, alive, chain, stillShown](const SocialSession& session) {
            if (alive.lock() && current(chain) && stillShown()) {
                // Let go before the session is handled, because onSocialSession restarts the chain
                // and startChain would dispose a view still held here.
                webView_.reset();
                hideAlert();
                onSocialSession(chain, session);
            }
        },
        [this, alive, chain, stillShown](const SocialFailure& failure) {
            if (alive.lock() && current(chain) && stillShown()) {
                onLoginFailure(chain, failure);
            }
        });
}

void SignInChain::onLoginFailure(std::uint64_t chain, const SocialFailure& failure) {
    if (!current(chain)) {
        return;
    }
    webView_.reset();
    hideAlert();
    // A failure may carry a code, a message, both or neither. With a message alone, the code is
    // logged as 0.
    if (failure.code || !failure.message.empty()) {
        Log::debug(logLine("ZorConnPF - loginFailed(", failure.code.value_or(0), ", ",
                           failure.message, ")"));
    } else {
        Log::debug("ZorConnPF - loginFailed(no error details)");
    }
    showAlert(MSG_PROBLEM, true);
}

void SignInChain::onLoginViewError(std::uint64_t chain, int errorId, const std::string& message) {
    if (!current(chain)) {
        return;
    }
    Log::debug(logLine("ZorConnPF - webViewError(", errorId, ", ", message, ")"));
    showAlert(MSG_PROBLEM, true);
    // Forgotten, not disposed: the view has already broken down on its own.
    webView_.reset();
}

void SignInChain::onSocialSession(std::uint64_t chain, const SocialSession& session) {
    if (!current(chain)) {
        return;
    }
    token_ = session.accessToken;
    Log::debug(logLine("ZorConnPF - socialSession(token set for ", session.user.name, ")"));
    if (ZorProfile* prof = ZorRoot::prof()) {
        if (const auto social = network_.social) {
            prof->data().foto = social->pictureUrl(session.user.id, "square");
        }
        prof->data().name = session.user.name;
        prof->saveData();
    }
    // Begins a new pass under a new number, now offering the token just stored. The social round
    // count carries over.
    startChain();
}

void SignInChain::disposeWebView() {
    if (webView_) {
        webView_->dispose();
        webView_.reset();
    }
}

}  // namespace zor
