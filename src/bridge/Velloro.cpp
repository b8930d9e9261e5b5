/*
 * Signs a player in over a channel that exists before any session, and turns the server's answer
 * into a Client. The constructor builds that channel first and shares it with the sign-in methods
 * of quickConnect_. Calls come in either directly or by name through member() and invoke(), which
 * end in the same methods. The answer is handled in a callback that works on its own copies of the
 * stage, the settings and the caller's function.
 */
#include "bridge/Velloro.h"

#include <utility>

#include "bridge/Client.h"
#include "bridge/SessionValues.h"
#include "bridge/utils/HTTPChannel.h"
#include "bridge/utils/StageCheck.h"
#include "bridge/utils/Utilities.h"
#include "platform/runtime/Log.h"

namespace velloro::bridge {
namespace {

std::shared_ptr<HTTPChannel> preSessionChannel(const ClientSettings& settings) {
    if (!settings.transport) {
        throw VelloroError("The backend client has no HTTP transport configured", 0);
    }
    return std::make_shared<HTTPChannel>(settings.apiBaseUrl, settings.transport);
}

}  // namespace

// The order matters: the base reads the settings parameter before it is moved from, and
// quickConnect_ needs both the base's channel and settings_, which is therefore declared before
// it.
Velloro::Velloro(ClientSettings settings)
    : generated::Velloro(preSessionChannel(settings)),
      settings_(std::move(settings)),
      quickConnect_(channel(), settings_) {}

void Velloro::connect(const Arg& stage, const Arg& gameId, const Arg& connectionId,
                      const Arg& userId, const Arg& auth, const Arg& partnerId,
                      const Arg& playerInsightSegments, const Arg& callback,
                      const Arg& errorHandler) {
    const StageHandle handle = checkStage(stage);
    // Shifts a callback given early into its own slot: (..., auth, fn, onError) becomes (...,
    // auth, {}, {}, fn, onError). The partner slot is tested first, and the rerun starts again
    // from the stage check.
    if (isFunction(partnerId)) {
        connect(stage, gameId, connectionId, userId, auth, {}, {}, partnerId,
                playerInsightSegments);
        return;
    }
    if (isFunction(playerInsightSegments)) {
        connect(stage, gameId, connectionId, userId, auth, partnerId, {}, playerInsightSegments,
                callback);
        return;
    }
    messages::ConnectArgs args;
    args.set_game_id(argAs<std::string>(gameId, "gameId"));
    args.set_connection_id(argAs<std::string>(connectionId, "connectionId"));
    args.set_user_id(argAs<std::string>(userId, "userId"));
    args.set_auth(argAs<std::string>(auth, "auth"));
    // Without a partner id the field stays unset in the message instead of being sent as an empty
    // text.
    if (auto partner = optionalText(partnerId, "partnerId"))
        args.set_partner_id(*partner);
    for (const std::string& segment :
         argAs<TextList>(playerInsightSegments, "playerInsightSegments")) {
        args.add_player_insight_segments(segment);
    }
    args.set_client_api(settings_.clientAPI);
    *args.mutable_client_info() = Utilities::toKeyValuePairs(Utilities::currentSystemInfo());
    // A fixed text, so the auth value itself stays out of the log.
    platform::runtime::Log::debug("Velloro - connect(auth set)");
    auto onClient = argAs<ClientCallback>(callback, "callback");
    // The lambda captures copies and not this, so handling the answer doesn't need this object to
    // be alive still.
    generated::Velloro::connect(
        args,
        [handle, onClient, settings = settings_](const messages::ConnectOutput& output) {
            showBrandingOnce(output.show_branding(), handle);
            SessionValues session;
            session.token = output.token();
            session.userId = output.user_id();
            session.gameFSRedirectMap = output.game_fs_redirect_map();
            session.partnerId = output.partner_id();
            session.playerInsightState = output.player_insight_state();
            // The client is opened even when no callback was given; the session is moved into it
            // and must not be read afterwards.
            auto client = Client::open(std::move(session), handle, settings);
            if (onClient)
                onClient(std::move(client));
        },
        argAs<ErrorCallback>(errorHandler, "errorHandler"));
}

void Velloro::showLogo(const Arg& stage, const Arg& align) {
    const StageHandle handle = checkStage(stage);
    const std::string code = argAs<std::string>(align, "align");
    // An empty code falls back to "BC", while one such as "TL" is passed on unchanged.
    handle->showBadge(code.empty() ? "BC" : code);
}

// The pointer refers to a part of this object, so it must not outlive it; any other name gives
// nullptr.
Forwardable* Velloro::member(std::string_view name) {
    return name == "quickConnect" ? &quickConnect_ : nullptr;
}

// Hands over all nine slots of connect as they came, leaving the shifting of an early callback to
// connect itself. An unknown name throws with code 1.
void Velloro::invoke(std::string_view method, const Args& a) {
    if (method == "connect") {
        checkArgCount(method, a, 9);
        connect(argAt(a, 0), argAt(a, 1), argAt(a, 2), argAt(a, 3), argAt(a, 4), argAt(a, 5),
                argAt(a, 6), argAt(a, 7), argAt(a, 8));
    } else if (method == "showLogo") {
        checkArgCount(method, a, 2);
        showLogo(argAt(a, 0), argAt(a, 1));
    } else {
        throw VelloroError("Velloro has no method " + std::string(method), 1);
    }
}

}  // namespace velloro::bridge
