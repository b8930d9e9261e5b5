#pragma once

#include <string>

#include "bridge/generated/messages/playerinsight.pb.h"

namespace velloro {

// What a successful sign-in hands back, whichever method made it.
struct SessionValues {
    std::string token;
    std::string userId;
    std::string gameFSRedirectMap;
    std::string partnerId;
    messages::PlayerInsightState playerInsightState;
};

}  // namespace velloro
