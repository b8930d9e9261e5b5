#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <google/protobuf/repeated_field.h>

#include "bridge/generated/messages/values.pb.h"
#include "platform/runtime/SystemInfo.h"

namespace velloro {

// What every sign-in tells the backend about the client: the client-API identifier and the
// system information.
class Utilities {
  public:
    using Pairs = std::vector<std::pair<std::string, std::string>>;

    // The system information of these values: each key only where its value is present and
    // true in the boolean sense (no false flag, zero or empty text), in the backend's key order.
    static Pairs systemInfo(const platform::runtime::SystemInfo& info);
    // The same of the running system.
    static Pairs currentSystemInfo();
    // The pairs as repeated key-value messages, for the clientInfo field of a sign-in.
    static google::protobuf::RepeatedPtrField<messages::KeyValuePair> toKeyValuePairs(
        const Pairs& pairs);
    // The pairs as one text, "key:value" joined by "@|@", as the popup sign-in sends them.
    static std::string systemInfoText(const Pairs& pairs);
};

}  // namespace velloro
