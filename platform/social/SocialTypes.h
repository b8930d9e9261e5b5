#pragma once

#include <optional>
#include <string>

namespace platform::social {

// A user of the social service.
struct SocialUser {
    std::string id;
    std::string name;
};

// A signed-in session: the access token that proves it and the user it belongs to.
struct SocialSession {
    std::string accessToken;
    SocialUser user;
};

// Why a social call failed. The service's own error code and message come along when it sent
// them; a failure of the transport or of the login itself carries only a message.
struct SocialFailure {
    std::optional<int> code;
    std::string message;
};

// One entry of the friend list: `installed` only for friends who use this application.
struct SocialFriend {
    std::string id;
    std::string name;
    bool installed = false;
};

}  // namespace platform::social
