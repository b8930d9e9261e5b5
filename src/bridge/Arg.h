#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "bridge/Export.h"
#include "bridge/StageView.h"
#include "bridge/Value.h"
#include "bridge/generated/VelloroError.h"

namespace velloro {

class Client;

// The success callbacks of the sign-in calls.
using ClientCallback = std::function<void(std::shared_ptr<Client>)>;
using FacebookClientCallback =
    std::function<void(std::shared_ptr<Client>, const std::string& facebookUserId)>;
using PopupClientCallback = std::function<void(std::shared_ptr<Client>, const std::string& first,
                                               const std::string& second)>;
using CaptchaCallback =
    std::function<void(const std::string& captchaKey, const std::string& captchaImageUrl)>;
using DoneCallback = std::function<void()>;

// A text list argument: segments, permissions.
using TextList = std::vector<std::string>;

// One argument of a forwarded call, in the position the caller gave it. The sign-in calls take
// a function in place of skipped optional arguments, so a slot may hold any of these kinds.
using Arg = std::variant<std::monostate, StageHandle, std::string, double, TextList, ValueMap,
                         ClientCallback, FacebookClientCallback, PopupClientCallback,
                         CaptchaCallback, DoneCallback, ErrorCallback>;

// The arguments of a forwarded call, in the caller's positions.
using Args = std::vector<Arg>;

// True for an argument that the caller left out.
inline bool isAbsent(const Arg& arg) {
    return std::holds_alternative<std::monostate>(arg);
}

// True for an argument that holds a function (of any of the callback kinds).
VELLORO_API bool isFunction(const Arg& arg);

// The decimal text of a number argument, whole numbers without a fraction.
VELLORO_API std::string argNumberText(double number);

// The argument as a T; absent gives a default T. Throws a VelloroError (code 1) naming the
// parameter when the caller put another kind there.
template <typename T>
T argAs(const Arg& arg, const char* parameter) {
    if (isAbsent(arg)) {
        return T{};
    }
    if (const T* held = std::get_if<T>(&arg)) {
        return *held;
    }
    if constexpr (std::is_same_v<T, std::string>) {
        if (const double* number = std::get_if<double>(&arg)) {
            return argNumberText(*number);
        }
    }
    throw VelloroError(std::string("The argument ") + parameter + " has the wrong type", 1);
}

// An optional text argument: none when absent, so a skipped partner id is not written at all.
VELLORO_API std::optional<std::string> optionalText(const Arg& arg, const char* parameter);

}  // namespace velloro
