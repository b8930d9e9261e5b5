#pragma once

#include <algorithm>
#include <string_view>

namespace platform::runtime {

// A control character: a byte below 0x20 (space), or DEL. Text that is shown to somebody, stored
// as a name or put into a header line holds none of them.
constexpr bool isControlCharacter(unsigned char byte) {
    return byte < 0x20 || byte == 0x7f;
}

// True when the text holds a control character.
inline bool hasControlCharacter(std::string_view text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return isControlCharacter(static_cast<unsigned char>(c)); });
}

}  // namespace platform::runtime
