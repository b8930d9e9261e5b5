#pragma once

// velloro::Velloro, the static entry point that games call (utils/velloro). The implementation
// object is velloro::bridge::Velloro (bridge/Velloro.h); its RPC layer is generated::Velloro.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "bridge/Arg.h"
#include "bridge/ClientSettings.h"
#include "bridge/Export.h"
#include "bridge/SimpleGameFS.h"
#include "utils/velloro/QuickConnectForwarder.h"

namespace velloro {

namespace bridge {
class Velloro;
}

namespace detail {

// One caller argument as the forwarded call receives it: texts, numbers, lists, maps, stage
// handles, and functions of any of the callback kinds; nullptr and std::monostate are absent.
// Any other kind of object stands for a stage when a `stageHandleFor` overload for it is found
// by argument-dependent lookup (a display object, with utils/velloro/DisplayStage.h).
template <typename T>
Arg toArg(T&& value) {
    using V = std::decay_t<T>;
    if constexpr (std::is_same_v<V, Arg>) {
        return std::forward<T>(value);
    } else if constexpr (std::is_same_v<V, std::nullptr_t> || std::is_same_v<V, std::monostate>) {
        return Arg{};
    } else if constexpr (std::is_convertible_v<V, StageHandle> && !std::is_same_v<V, bool>) {
        return StageHandle(std::forward<T>(value));
    } else if constexpr (requires(const V& object) { stageHandleFor(object); }) {
        return StageHandle(stageHandleFor(std::forward<T>(value)));
    } else if constexpr (std::is_convertible_v<V, std::string> ||
                         std::is_same_v<V, std::string_view>) {
        return std::string(std::forward<T>(value));
    } else if constexpr (std::is_arithmetic_v<V>) {
        return static_cast<double>(value);
    } else if constexpr (std::is_same_v<V, TextList> || std::is_same_v<V, ValueMap>) {
        return std::forward<T>(value);
    } else if constexpr (std::is_invocable_v<V, const VelloroError&>) {
        return ErrorCallback(std::forward<T>(value));
    } else if constexpr (std::is_invocable_v<V, std::shared_ptr<Client>, const std::string&,
                                             const std::string&>) {
        return PopupClientCallback(std::forward<T>(value));
    } else if constexpr (std::is_invocable_v<V, std::shared_ptr<Client>, const std::string&>) {
        return FacebookClientCallback(std::forward<T>(value));
    } else if constexpr (std::is_invocable_v<V, std::shared_ptr<Client>>) {
        return ClientCallback(std::forward<T>(value));
    } else if constexpr (std::is_invocable_v<V, const std::string&, const std::string&>) {
        return CaptchaCallback(std::forward<T>(value));
    } else if constexpr (std::is_invocable_v<V>) {
        return DoneCallback(std::forward<T>(value));
    } else {
        static_assert(sizeof(V) == 0, "this kind of value cannot be passed to the backend client");
    }
}

template <typename... A>
Args toArgs(A&&... values) {
    Args args;
    args.reserve(sizeof...(A));
    (args.push_back(toArg(std::forward<A>(values))), ...);
    return args;
}

}  // namespace detail

// The static entry point of the backend client. It makes the implementation object on first
// use and forwards every call to it by a dotted method path with the caller's arguments in the
// caller's positions. An error raised during the call becomes a plain VelloroError for the
// argument in the position of the method's last declared parameter (its error callback), or is
// raised to the caller when none was passed there. Later errors, when the backend answers,
// reach the error callback that the implementation received.
class VELLORO_API Velloro {
  public:
    // There is nothing to make: always throws "You cannot create an instance of the Velloro
    // class!".
    Velloro();

    // The settings for the implementation object. An implementation object already made is
    // dropped, so the next call makes one on these settings (a host that changes backend).
    // With an event loop in the settings, the implementation object and the settings (whose
    // transport runs on that loop) go when the loop ends, never after it.
    static void configure(ClientSettings settings);
    // Drops the implementation object and the settings, with everything they hold.
    static void reset();

    // stage, gameid, connectionid, userid, auth, partnerId, playerInsightSegments, callback,
    // errorhandler
    template <typename... A>
    static void connect(A&&... args) {
        forward("connect", 9, detail::toArgs(std::forward<A>(args)...));
    }
    // A new forwarder of the sign-in methods on every read.
    static QuickConnectForwarder quickConnect() { return QuickConnectForwarder(); }
    // The static files of a game, without a session.
    static SimpleGameFS gameFS(const std::string& gameId);
    // stage, align
    template <typename... A>
    static void showLogo(A&&... args) {
        forward("showLogo", 2, detail::toArgs(std::forward<A>(args)...));
    }

    // Forwards a call along `path`; `declared` is the number of the entry method's parameters,
    // the last of which is its error callback.
    static void forward(std::string_view path, std::size_t declared, const Args& args);

    // The implementation object, made on first use.
    static bridge::Velloro& implementation();
    // Whether the implementation object has been made.
    static bool hasImplementation();
};

}  // namespace velloro

namespace velloro {

template <typename... A>
void QuickConnectForwarder::call(std::string_view path, std::size_t declared, A&&... args) {
    Velloro::forward(path, declared, detail::toArgs(std::forward<A>(args)...));
}

}  // namespace velloro
