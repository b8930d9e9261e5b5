/*
 * Keeps a player's analytics state and passes the tracking calls on to the generated base class.
 * The constructor takes over the state from the sign-in, and playersOnline and getSegment read it
 * without a request. refresh and setSegments give the base a callback built by keepState, which
 * overwrites the shared state before the caller's own callback runs. trackEvents first turns its
 * flat list into messages with eventsOf, which uses toInt32 for the values.
 */
#include "bridge/PlayerInsight.h"

#include <cmath>
#include <cstdlib>
#include <utility>

#include "bridge/generated/Repeated.h"
#include "bridge/generated/messages/playerinsight.pb.h"
#include "bridge/utils/Converter.h"
#include "platform/runtime/Log.h"

namespace velloro {
namespace {

using platform::runtime::Log;
using platform::runtime::logLine;

// The number a text spells out in full (blanks around it allowed), or none.
std::optional<double> numberInText(const std::string& text) {
    const char* begin = text.c_str();
    char* end = nullptr;
    // strtod skips leading whitespace and sets end to the first character it did not use. When it
    // reads no number, as in "abc", end equals begin.
    const double number = std::strtod(begin, &end);
    if (end == begin) {
        return std::nullopt;
    }
    while (*end == ' ' || *end == '\t') {
        ++end;
    }
    // Only blanks may follow the number: "12 " gives 12, while "12abc" gives none.
    return *end == '\0' ? std::optional<double>(number) : std::nullopt;
}

// The fraction cut off, then wrapped modulo 2^32 into the signed range.
std::int32_t wrapToInt32(double number) {
    // strtod also accepts texts such as "inf" and "nan", so these must be caught before the
    // integer casts, which are undefined for them.
    if (!std::isfinite(number)) {
        return 0;
    }
    const double whole = std::trunc(number);
    // fmod keeps the sign of the number, so a negative remainder is raised by 2^32 before the
    // cast. -1 becomes 4294967295 and reads back as -1; 3000000000 comes out as -1294967296.
    const double modulo = std::fmod(whole, 4294967296.0);
    const auto bits = static_cast<std::uint32_t>(
        static_cast<std::int64_t>(modulo < 0 ? modulo + 4294967296.0 : modulo));
    return static_cast<std::int32_t>(bits);
}

}  // namespace

PlayerInsight::PlayerInsight(std::shared_ptr<HTTPChannel> channel, std::weak_ptr<Client> client,
                             messages::PlayerInsightState state)
    : generated::PlayerInsight(std::move(channel), std::move(client)),
      state_(std::make_shared<messages::PlayerInsightState>(std::move(state))) {}

std::int32_t PlayerInsight::playersOnline() const {
    // Zero is an ordinary count; only a negative one throws.
    if (state_->players_online() < 0) {
        throw VelloroError(
            "The current connection does not have the rights required to read the playersonline "
            "variable.",
            3);
    }
    return state_->players_online();
}

std::optional<std::string> PlayerInsight::getSegment(const std::string& key) const {
    for (const auto& pair : state_->segments()) {
        if (pair.key() == key) {
            return pair.value();
        }
    }
    return std::nullopt;
}

PlayerInsight::StateCallback PlayerInsight::keepState(DoneCallback callback) {
    return [held = std::weak_ptr<messages::PlayerInsightState>(state_),
            callback = std::move(callback)](const messages::PlayerInsightState& state) {
        // The contents are overwritten in place, so a reference obtained from state() shows the
        // new values. If the service is gone, only this step is skipped and the caller's callback
        // still runs.
        if (const auto current = held.lock()) {
            *current = state;
        }
        if (callback) {
            callback();
        }
    };
}

void PlayerInsight::refresh(DoneCallback callback, ErrorCallback errorHandler) {
    Log::debug("PlayerInsight - refresh()");
    playerInsightRefresh(keepState(std::move(callback)), std::move(errorHandler));
}

void PlayerInsight::setSegments(const TextList& segments, DoneCallback callback,
                                ErrorCallback errorHandler) {
    Log::debug(logLine("PlayerInsight - setSegments(", segments.size(), " segments)"));
    playerInsightSetSegments(segments, keepState(std::move(callback)), std::move(errorHandler));
}

void PlayerInsight::trackInvitedBy(const std::string& invitingUserId,
                                   const std::string& invitationChannel, DoneCallback callback,
                                   ErrorCallback errorHandler) const {
    playerInsightTrackInvitedBy(invitingUserId, invitationChannel, std::move(callback),
                                std::move(errorHandler));
}

void PlayerInsight::trackEvents(const std::vector<Value>& typesAndValues, DoneCallback callback,
                                ErrorCallback errorHandler) const {
    playerInsightTrackEvents(eventsOf(typesAndValues), std::move(callback),
                             std::move(errorHandler));
}

void PlayerInsight::trackExternalPayment(const std::string& currency, std::int32_t amount,
                                         DoneCallback callback, ErrorCallback errorHandler) const {
    playerInsightTrackExternalPayment(currency, amount, std::move(callback),
                                      std::move(errorHandler));
}

PlayerInsight::Events PlayerInsight::eventsOf(const std::vector<Value>& typesAndValues) {
    Events events;
    for (std::size_t i = 0; i < typesAndValues.size(); i += 2) {
        auto* event = events.field().Add();
        event->set_event_type(Converter::textForm(typesAndValues[i]));
        // The check on i + 1 keeps an odd-length list in bounds: {"level", 3, "win"} gives level 3
        // and win 0.
        event->set_value(i + 1 < typesAndValues.size() ? toInt32(typesAndValues[i + 1]) : 0);
    }
    return events;
}

std::int32_t PlayerInsight::toInt32(const Value& value) {
    switch (value.kind()) {
        case Value::Kind::Number:
            return wrapToInt32(*value.number());
        case Value::Kind::Boolean:
            return *value.boolean() ? 1 : 0;
        case Value::Kind::Text:
            // "12.9" gives 12, and a text that is not wholly a number counts as 0.
            return wrapToInt32(numberInText(*value.text()).value_or(0));
        default:
            return 0;
    }
}

}  // namespace velloro
