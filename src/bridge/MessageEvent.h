#pragma once

#include <string_view>
#include <utility>

#include "bridge/Export.h"
#include "bridge/Message.h"

namespace velloro {

// The event that the decoder emits for every completed message.
struct VELLORO_API MessageEvent {
    // The name of the event.
    static constexpr std::string_view ON_MESSAGE = "onMessage";

    // Wraps one completed message.
    explicit MessageEvent(Message completed) : message(std::move(completed)) {}

    // The event name, always ON_MESSAGE.
    std::string_view type = ON_MESSAGE;
    // The completed message.
    Message message;
};

}  // namespace velloro
