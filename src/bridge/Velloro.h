#pragma once

// velloro::bridge::Velloro, the implementation object behind the static entry point
// (utils/velloro/Velloro.h); its RPC layer is generated::Velloro (bridge/generated/Velloro.h).

#include <memory>
#include <string_view>

#include "bridge/ClientSettings.h"
#include "bridge/Forwardable.h"
#include "bridge/QuickConnect.h"
#include "bridge/generated/Velloro.h"

namespace velloro::bridge {

// The implementation object behind the static entry point: the pre-session channel, the plain
// connect, the sign-in methods and the branding badge on request.
class Velloro : public generated::Velloro, public Forwardable {
  public:
    // Throws a VelloroError (code 0) for settings without a transport or with an API base URL
    // that is not allowed.
    explicit Velloro(ClientSettings settings);

    // stage, gameId, connectionId, userId, auth, partnerId, playerInsightSegments, callback,
    // errorHandler; the last four optional, and a function in the partner id or segments slot
    // is taken as the callback with the argument after it as the error callback.
    void connect(const Arg& stage, const Arg& gameId, const Arg& connectionId, const Arg& userId,
                 const Arg& auth, const Arg& partnerId = {}, const Arg& playerInsightSegments = {},
                 const Arg& callback = {}, const Arg& errorHandler = {});
    // Adds a new branding badge with this alignment, whether or not one was made before.
    void showLogo(const Arg& stage, const Arg& align = {});

    // The sign-in methods, on the pre-session channel.
    QuickConnect& quickConnect() { return quickConnect_; }
    const ClientSettings& settings() const { return settings_; }

    Forwardable* member(std::string_view name) override;
    void invoke(std::string_view method, const Args& args) override;

  private:
    ClientSettings settings_;
    QuickConnect quickConnect_;
};

}  // namespace velloro::bridge
