#include "ZorConnPF.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "ZorAlert.h"
#include "ZorProfile.h"
#include "ZorRoot.h"
#include "bridge/BigDB.h"
#include "bridge/Client.h"
#include "bridge/DatabaseObject.h"
#include "bridge/generated/VelloroError.h"
#include "bridge/utils/RuntimeHttpTransport.h"
#include "platform/display/Engine.h"
#include "platform/runtime/EventLoop.h"
#include "platform/runtime/HttpClient.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Reachability.h"
#include "platform/social/DesktopSocialClient.h"
#include "utils/velloro/DisplayStage.h"
#include "utils/velloro/Velloro.h"

namespace zor {

using platform::runtime::Log;
using platform::runtime::logLine;
using platform::social::LoginView;
using platform::social::SocialFailure;
using platform::social::SocialSession;

namespace {

constexpr const char* kPlayerObjects = "PlayerObjects";
constexpr const char* kByScore = "ByScore";
constexpr const char* kByUsername = "ByUsername";
constexpr std::int32_t kGlobalLimit = 90;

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

// The runtime's network for the manager: one HTTP client on the event loop, a reachability
// monitor per check, and the backend entry configured from the game's settings.
struct RuntimeNetwork {
    platform::runtime::EventLoop* loop = nullptr;
    std::shared_ptr<platform::runtime::HttpClient> http;
    std::unique_ptr<platform::runtime::Reachability> monitor;

    void probe(const std::string& url, std::function<void(bool)> onStatus) {
        if (loop == nullptr) {
            onStatus(false);
            return;
        }
        // A new monitor for each check; the one of an earlier check stops with it.
        monitor = std::make_unique<platform::runtime::Reachability>(*loop, http, url);
        monitor->start([this, onStatus = std::move(onStatus)](bool reachable) {
            monitor->stop();
            onStatus(reachable);
        });
    }

    void configureBackend() {
        if (velloro::Velloro::hasImplementation() || !http) {
            return;
        }
        const ZorSettings& settings = ZorRoot::settings();
        velloro::ClientSettings client;
        client.apiBaseUrl = settings.apiBaseUrl;
        client.staticFileHost = settings.staticFileHost;
        client.facebookPopupHost = settings.facebookPopupHost;
        client.clientAPI = settings.clientApiId;
        client.transport = std::make_shared<velloro::RuntimeHttpTransport>(http);
        client.eventLoop = loop;
        velloro::Velloro::configure(client);
    }
};

ZorConnPF::Services runtimeServices(const std::filesystem::path& dataDir) {
    auto network = std::make_shared<RuntimeNetwork>();
    network->loop = platform::runtime::EventLoop::current();
    if (network->loop != nullptr) {
        network->http = std::make_shared<platform::runtime::HttpClient>(*network->loop);
    }
    ZorConnPF::Services services;
    if (network->loop != nullptr) {
        const ZorSettings& settings = ZorRoot::settings();
        services.social = std::make_shared<platform::social::DesktopSocialClient>(
            *network->loop, network->http,
            platform::social::DesktopSocialClient::Config{settings.socialBaseUrl,
                                                          settings.facebookAppId, dataDir});
    }
    services.probeReachability = [network](const std::string& url,
                                           std::function<void(bool)> onStatus) {
        network->probe(url, std::move(onStatus));
    };
    services.facebookOAuthConnect = [network](velloro::StageHandle stage, const std::string& gameId,
                                              const std::string& accessToken,
                                              velloro::FacebookClientCallback onClient,
                                              velloro::ErrorCallback onError) {
        network->configureBackend();
        velloro::Velloro::quickConnect().facebookOAuthConnect(
            stage, gameId, accessToken, std::string(), velloro::Arg{}, std::move(onClient),
            std::move(onError));
    };
    return services;
}

std::string textOf(const velloro::Value& value) {
    const std::string* text = value.text();
    return text ? *text : std::string();
}

}  // namespace

ZorConnPF::ZorConnPF(std::filesystem::path dataDir) : dataDir_(std::move(dataDir)) {}

ZorConnPF::ZorConnPF(Services services, velloro::StageHandle stage)
    : services_(std::move(services)), servicesMade_(true), stage_(std::move(stage)) {}

ZorConnPF::~ZorConnPF() {
    disposeWebView();
}

ZorConnPF::Services& ZorConnPF::services() {
    if (!servicesMade_) {
        services_ = runtimeServices(dataDir_);
        servicesMade_ = true;
    }
    return services_;
}

velloro::StageHandle ZorConnPF::signInStage() const {
    if (stage_) {
        return stage_;
    }
    if (platform::display::Engine* engine = platform::display::Engine::current()) {
        return velloro::displayStage(engine->stage().sharedFromThis());
    }
    return {};
}

void ZorConnPF::setSignedIn(std::shared_ptr<velloro::Client> client) {
    cliente_ = std::move(client);
    autenticado_ = cliente_ != nullptr;
}

std::vector<LeaderboardRow> ZorConnPF::computerRows() {
    return {
        {"Yalm", std::string("290408"), std::nullopt, true},
        {"Dorv", std::string("190443"), std::nullopt, true},
        {"Quen", std::string("161138"), std::nullopt, true},
        {"Vix", std::string("110106"), std::nullopt, true},
    };
}

LeaderboardRow ZorConnPF::rowOf(const velloro::DatabaseObject& object) {
    LeaderboardRow row;
    row.name = textOf(object.get("name"));
    if (const double* score = object.get("score").number()) {
        row.score = *score;
    }
    if (const std::string* foto = object.get("foto").text()) {
        row.foto = *foto;
    }
    return row;
}

LeaderboardRow ZorConnPF::playerRow() const {
    LeaderboardRow row;
    if (const ZorProfile* prof = ZorRoot::prof()) {
        row.name = prof->data().name;
        row.foto = prof->data().foto;
        row.score = prof->data().score;
    }
    return row;
}

// ---- sign-in chain ----

void ZorConnPF::velloroQuickConnect(std::function<void()> callback) {
    Log::debug("ZorConnPF - velloroQuickConnect()");
    callbackP_ = std::move(callback);
    socialRounds_ = 0;
    startChain();
}

void ZorConnPF::startChain() {
    showAlert(MSG_CONNECTING, false);
    cliente_.reset();
    autenticado_ = false;
    disposeWebView();
    const std::uint64_t chain = ++chain_;
    Services& net = services();
    if (!net.probeReachability) {
        onReachability(chain, false);
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    net.probeReachability(ZorRoot::settings().reachabilityUrl, [this, alive, chain](bool ok) {
        if (alive.lock()) {
            onReachability(chain, ok);
        }
    });
}

void ZorConnPF::onReachability(std::uint64_t chain, bool reachable) {
    if (!current(chain)) {
        return;
    }
    Log::debug(logLine("ZorConnPF - reachability(", reachable, ")"));
    Services& net = services();
    if (!reachable || !net.facebookOAuthConnect) {
        showAlert(MSG_NO_CONNECTION, true);
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    net.facebookOAuthConnect(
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

void ZorConnPF::onBackendClient(std::uint64_t chain, std::shared_ptr<velloro::Client> client,
                                const std::string& userId) {
    if (!current(chain)) {
        return;
    }
    Log::debug(logLine("ZorConnPF - signedIn(", userId, ")"));
    hideAlert();
    cliente_ = std::move(client);
    autenticado_ = true;
    if (ZorProfile* prof = ZorRoot::prof()) {
        prof->data().username = userId;
        prof->saveData();
    }
    if (callbackP_) {
        callbackP_();
    }
}

void ZorConnPF::onBackendError(std::uint64_t chain, const velloro::VelloroError& error) {
    if (!current(chain)) {
        return;
    }
    autenticado_ = false;
    Log::debug(logLine("ZorConnPF - signInFailed(", error.typeName(), ", ", error.message(), ")"));
    if (socialRounds_ >= MAX_SOCIAL_ROUNDS) {
        // The backend refused the tokens the social step gave: going round again would only
        // offer the same session once more.
        showAlert(MSG_PROBLEM, true);
        return;
    }
    ++socialRounds_;
    startSocialStep(chain);
}

void ZorConnPF::startSocialStep(std::uint64_t chain) {
    showAlert(MSG_AUTHENTICATING, false);
    const auto social = services().social;
    if (!social) {
        showAlert(MSG_PROBLEM, true);
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    social->initialise(
        ZorRoot::settings().facebookAppId,
        [this, alive, chain](const SocialSession& session) {
            if (alive.lock()) {
                onSocialSession(chain, session);
            }
        },
        [this, alive, chain](const SocialFailure& failure) {
            if (alive.lock() && current(chain)) {
                Log::debug(logLine("ZorConnPF - noStoredSession(", failure.message, ")"));
                openLoginView(chain);
            }
        });
}

void ZorConnPF::openLoginView(std::uint64_t chain) {
    const auto social = services().social;
    webView_ = social->makeLoginView();
    std::weak_ptr<bool> alive = alive_;
    std::weak_ptr<LoginView> view = webView_;
    webView_->setErrorHandler([this, alive, chain, view](int errorId, const std::string& message) {
        const auto shown = view.lock();
        if (alive.lock() && current(chain) && shown && shown == webView_) {
            onLoginViewError(chain, errorId, message);
        }
    });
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

void ZorConnPF::onLoginFailure(std::uint64_t chain, const SocialFailure& failure) {
    if (!current(chain)) {
        return;
    }
    webView_.reset();
    hideAlert();
    if (failure.code || !failure.message.empty()) {
        Log::debug(logLine("ZorConnPF - loginFailed(", failure.code.value_or(0), ", ",
                           failure.message, ")"));
    } else {
        Log::debug("ZorConnPF - loginFailed(no error details)");
    }
    showAlert(MSG_PROBLEM, true);
}

void ZorConnPF::onLoginViewError(std::uint64_t chain, int errorId, const std::string& message) {
    if (!current(chain)) {
        return;
    }
    Log::debug(logLine("ZorConnPF - webViewError(", errorId, ", ", message, ")"));
    showAlert(MSG_PROBLEM, true);
    // Forgotten, not disposed: the view has already broken down on its own.
    webView_.reset();
}

void ZorConnPF::onSocialSession(std::uint64_t chain, const SocialSession& session) {
    if (!current(chain)) {
        return;
    }
    token_ = session.accessToken;
    Log::debug(logLine("ZorConnPF - socialSession(token set for ", session.user.name, ")"));
    if (ZorProfile* prof = ZorRoot::prof()) {
        if (const auto social = services().social) {
            prof->data().foto = social->pictureUrl(session.user.id, "square");
        }
        prof->data().name = session.user.name;
        prof->saveData();
    }
    startChain();
}

void ZorConnPF::disposeWebView() {
    if (webView_) {
        webView_->dispose();
        webView_.reset();
    }
}

// ---- cloud save ----

void ZorConnPF::velloroSaveData() {
    if (!autenticado_ || !cliente_) {
        return;
    }
    Log::debug("ZorConnPF - velloroSaveData()");
    std::weak_ptr<bool> alive = alive_;
    cliente_->bigDB().loadMyPlayerObject(
        [alive](std::shared_ptr<velloro::DatabaseObject> object) {
            const ZorProfile* prof = ZorRoot::prof();
            if (!alive.lock() || !object || prof == nullptr) {
                return;
            }
            const ProfileRecord& data = prof->data();
            const double whole = std::trunc(data.score);
            // A score beyond the 32-bit range (or not a number) is clamped, not wrapped round.
            const double clamped = std::isfinite(whole)
                                       ? std::clamp(whole, double(std::numeric_limits<int>::min()),
                                                    double(std::numeric_limits<int>::max()))
                                       : 0.0;
            const auto score = static_cast<std::int32_t>(clamped);
            object->set("name", velloro::Value(data.name));
            object->set("foto", velloro::Value(data.foto));
            object->set("username", velloro::Value(data.username));
            const double* stored = object->get("score").number();
            if (stored == nullptr || *stored < score) {
                object->set("score", velloro::Value(static_cast<double>(score)));
            }
            object->save();
        },
        [](const velloro::VelloroError& error) {
            Log::debug(logLine("ZorConnPF - velloroSaveData(", error.message(), ", ",
                               error.typeName(), ")"));
        });
}

// ---- leaderboards ----

void ZorConnPF::showRows() {
    if (showScores_) {
        showScores_(aryScores_);
    }
}

void ZorConnPF::listOfGlobalUsers(ShowScores callback) {
    aryScores_ = std::make_shared<std::vector<LeaderboardRow>>(computerRows());
    showScores_ = std::move(callback);
    if (!autenticado_ || !cliente_) {
        aryScores_->push_back(playerRow());
        showRows();
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    cliente_->bigDB().loadRange(
        kPlayerObjects, kByScore, {}, velloro::Value(), velloro::Value(), kGlobalLimit,
        [this, alive](std::vector<std::shared_ptr<velloro::DatabaseObject>> objects) {
            if (!alive.lock()) {
                return;
            }
            for (const auto& object : objects) {
                if (object) {
                    aryScores_->push_back(rowOf(*object));
                }
            }
            showRows();
        },
        [this, alive](const velloro::VelloroError& error) {
            if (!alive.lock()) {
                return;
            }
            Log::debug(logLine("ZorConnPF - listOfGlobalUsers(", error.message(), ")"));
            aryScores_->push_back(playerRow());
            showRows();
        });
}

void ZorConnPF::listOfFacebookFriends(ShowScores callback) {
    aryScores_ = std::make_shared<std::vector<LeaderboardRow>>();
    showScores_ = std::move(callback);
    aryScores_->push_back(playerRow());
    const auto social = services().social;
    if (!autenticado_ || !cliente_ || !social) {
        for (auto& row : computerRows()) {
            aryScores_->push_back(std::move(row));
        }
        showRows();
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    social->graphRequest(
        "/me/friends", {{"fields", "installed"}},
        [this, alive](const nlohmann::json& answer) {
            if (alive.lock()) {
                onFriendList(answer);
            }
        },
        [](const SocialFailure& failure) {
            Log::debug(logLine("ZorConnPF - listOfFacebookFriends(", failure.code.value_or(0), ", ",
                               failure.message, ")"));
        });
}

void ZorConnPF::onFriendList(const nlohmann::json& answer) {
    std::vector<std::string> playing;
    const auto data = answer.find("data");
    if (data != answer.end() && data->is_array()) {
        for (const auto& entry : *data) {
            const auto installed = entry.find("installed");
            const auto id = entry.find("id");
            if (installed != entry.end() && installed->is_boolean() && installed->get<bool>() &&
                id != entry.end() && id->is_string()) {
                playing.push_back(id->get<std::string>());
            }
        }
    }
    if (ZorProfile* prof = ZorRoot::prof()) {
        prof->setFriendsPlaying(static_cast<int>(playing.size()));
    }
    if (!cliente_) {
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    for (const std::string& id : playing) {
        cliente_->bigDB().loadRange(
            kPlayerObjects, kByUsername, {velloro::Value(id)}, velloro::Value(), velloro::Value(),
            1,
            [this, alive](std::vector<std::shared_ptr<velloro::DatabaseObject>> objects) {
                if (!alive.lock()) {
                    return;
                }
                if (!objects.empty() && objects.front()) {
                    aryScores_->push_back(rowOf(*objects.front()));
                }
                showRows();
            },
            [id](const velloro::VelloroError& error) {
                Log::debug(logLine("ZorConnPF - friendLookup(", id, ", ", error.message(), ")"));
            });
    }
}

}  // namespace zor
