#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/social/LoginView.h"
#include "platform/social/SocialTypes.h"

namespace platform::social {

// What the game needs of the social service: a session restored from the device or made by an
// interactive login, the user's picture, and Graph requests. Every operation ends in exactly one
// of its callbacks, later on the event thread, never inside the call.
class SocialClient {
  public:
    using OnSession = std::function<void(const SocialSession&)>;
    using OnFailure = std::function<void(const SocialFailure&)>;
    using OnGraph = std::function<void(const nlohmann::json&)>;
    using GraphParams = std::map<std::string, std::string>;

    virtual ~SocialClient() = default;

    // Restores the session stored on the device for `appId` and verifies it with "/me"; fails
    // when there is none or it is no longer valid.
    virtual void initialise(const std::string& appId, OnSession onSession, OnFailure onFailure) = 0;
    // A new view for one interactive login.
    virtual std::shared_ptr<LoginView> makeLoginView() = 0;
    // Runs the interactive login in `view`; a session it yields is stored on the device and
    // verified with "/me" before it is given. Nothing is called back once the view is disposed.
    virtual void logIn(std::shared_ptr<LoginView> view, OnSession onSession,
                       OnFailure onFailure) = 0;
    // The user of the session that initialise or logIn gave last.
    virtual std::optional<SocialUser> currentSession() const = 0;
    // The address of the user's profile picture of `type` ("square").
    virtual std::string pictureUrl(const std::string& userId, const std::string& type) const = 0;
    // One GET of `path` ("/me/friends") with the session's token; the answer's JSON body.
    virtual void graphRequest(const std::string& path, const GraphParams& params, OnGraph onGraph,
                              OnFailure onFailure) = 0;
};

}  // namespace platform::social
