/*
 * Holds the argument helpers that need no template: the test for a callback, and the text forms of
 * numbers and optional arguments.
 */
#include "bridge/Arg.h"

#include "bridge/utils/Converter.h"

namespace velloro {

bool isFunction(const Arg& arg) {
    return std::visit(
        [](const auto& held) {
            using T = std::decay_t<decltype(held)>;
            if constexpr (std::is_same_v<T, ClientCallback> ||
                          std::is_same_v<T, FacebookClientCallback> ||
                          std::is_same_v<T, PopupClientCallback> ||
                          std::is_same_v<T, CaptchaCallback> || std::is_same_v<T, DoneCallback> ||
                          std::is_same_v<T, ErrorCallback>) {
                // An empty std::function counts as no function, even though the slot has a
                // callback kind.
                return static_cast<bool>(held);
            } else {
                return false;
            }
        },
        arg);
}

std::string argNumberText(double number) {
    return Converter::textForm(Value(number));
}

std::optional<std::string> optionalText(const Arg& arg, const char* parameter) {
    // Tested first because argAs() would turn an absent argument into an empty string, which could
    // not be told from a given one.
    if (isAbsent(arg)) {
        return std::nullopt;
    }
    return argAs<std::string>(arg, parameter);
}

}  // namespace velloro
