/*
 * Builds a signed-in session and turns exceptions into error reports. The constructor sets up the
 * channel, the error log and the values taken from the sign-in; open then adds the services that
 * need a pointer to the finished client. Callback failures pass through guardCallback to the error
 * log and on to whoever ran the callback. While the rooms service reports a development server,
 * callback reports are dropped, but system errors are still sent.
 */
#include "bridge/Client.h"

#include <typeinfo>
#include <utility>

#include <boost/core/demangle.hpp>

#include "bridge/RedirectMapGameFS.h"
#include "bridge/SessionValues.h"
#include "bridge/generated/VelloroError.h"
#include "bridge/utils/HTTPChannel.h"
#include "platform/runtime/Log.h"

namespace velloro {
namespace {

using platform::runtime::Log;
using platform::runtime::logLine;

// C++ exceptions carry no trace of where they were made.
constexpr std::string_view kNoStackTrace;

}  // namespace

// The cast works on a pointer, so a mismatch gives null instead of throwing; classes derived from
// VelloroError match too.
std::string errorName(const std::exception& error) {
    if (dynamic_cast<const VelloroError*>(&error) != nullptr) {
        return "VelloroError";
    }
    // typeid on a reference yields the thrown object's own class, so a runtime_error held as
    // std::exception reads "std::runtime_error".
    return boost::core::demangle(typeid(error).name());
}

std::shared_ptr<Client> Client::open(SessionValues session, StageHandle stage,
                                     const ClientSettings& settings) {
    // The constructor is private, which std::make_shared could not reach.
    auto client =
        std::shared_ptr<Client>(new Client(std::move(session), std::move(stage), settings));
    // The database service reaches its client only weakly: the client owns it.
    client->bigDB_ = std::make_unique<BigDB>(client->channel_, client);
    client->multiplayer_ = std::make_unique<Multiplayer>(client->channel_, client,
                                                         settings.eventLoop, settings.roomLimits);
    // Both belong to the client, so the probe never outlives the service it asks.
    client->setDevelopmentServerProbe(
        [rooms = client->multiplayer_.get()] { return rooms->hasDevelopmentServer(); });
    client->payVault_ = std::make_unique<PayVault>(client->channel_, client);
    // The id comes from the client's member, because the constructor has already moved it out of
    // the session.
    client->partnerPay_ =
        std::make_unique<PartnerPay>(client->channel_, client, client->partnerId_);
    // The state is moved out, so the pointer is dropped right after and must not be read again.
    client->playerInsight_ = std::make_unique<PlayerInsight>(
        client->channel_, client, std::move(*client->signInInsightState_));
    client->signInInsightState_.reset();
    return client;
}

// Members are initialised in the order the header declares them, not in the order of this list;
// channel_ must stay declared before errorLog_, which is built from it.
Client::Client(SessionValues session, StageHandle stage, const ClientSettings& settings)
    : settings_(settings),
      channel_(std::make_shared<HTTPChannel>(settings.apiBaseUrl, settings.transport)),
      errorLog_(std::make_unique<ErrorLog>(channel_, settings.clientAPI)),
      gameFS_(std::make_unique<RedirectMapGameFS>(session.gameFSRedirectMap)),
      partnerId_(std::move(session.partnerId)),
      signInInsightState_(
          std::make_shared<messages::PlayerInsightState>(std::move(session.playerInsightState))),
      connectUserId_(std::move(session.userId)),
      stage_(std::move(stage)) {
    channel_->setToken(std::move(session.token));
}

void Client::handleCallbackError(std::string_view where, const std::exception& error) {
    if (developmentServerSet()) {
        return;
    }
    // Without a trace the field reads "In callback handler for <where>"; a trace would come
    // first and the phrase go on the next line.
    const std::string stacktrace =
        (kNoStackTrace.empty() ? std::string("I") : std::string(kNoStackTrace) + "\n i") +
        "n callback handler for " + std::string(where);
    Log::debug(logLine("Client - handleCallbackError(", where, ")"));
    errorLog_->writeError(errorName(error), error.what(), stacktrace);
}

// The report's fields differ from handleCallbackError: the exception's message takes the place of
// the class name, and the text takes the place of the message.
void Client::handleCallbackErrorVerbose(std::string_view text, const std::exception& error) {
    if (developmentServerSet()) {
        return;
    }
    errorLog_->writeError(error.what(), std::string(text), std::string(kNoStackTrace));
}

void Client::handleSystemError(std::string_view text, const std::exception& error,
                               const ValueMap& extraData) {
    errorLog_->writeError(error.what(), std::string(text), std::string(kNoStackTrace), extraData);
}

// The report goes out first, then a bare throw passes on the original exception with its type
// intact.
void Client::guardCallback(std::string_view label, const std::function<void()>& callback) {
    try {
        callback();
    } catch (const std::exception& error) {
        handleCallbackError(label, error);
        throw;
    } catch (...) {
        handleCallbackError(label, std::runtime_error("an exception of an unknown type"));
        throw;
    }
}

void Client::setDevelopmentServerProbe(std::function<bool()> probe) {
    developmentServerProbe_ = std::move(probe);
}

// An empty probe counts as no development server; calling it would throw std::bad_function_call.
bool Client::developmentServerSet() const {
    return developmentServerProbe_ && developmentServerProbe_();
}

}  // namespace velloro
