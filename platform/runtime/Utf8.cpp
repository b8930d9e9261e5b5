/*
 * Checks bytes for well-formed UTF-8 and turns arbitrary bytes into text that is well-formed. Both
 * jobs step through the input with sequenceLength, which judges one sequence at a time. Input that
 * passes the check is copied whole; the slower repair loop runs only after it fails.
 */
#include "platform/runtime/Utf8.h"

namespace platform::runtime {
namespace {

// The three bytes of U+FFFD, the replacement character.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the well-formed UTF-8 sequence at the start of bytes, or 0 when it is malformed.
// The second byte's range shuts out overlong forms, surrogates and code points past U+10FFFF.
std::size_t sequenceLength(std::span<const std::uint8_t> bytes) {
    // Reads the first byte unchecked, so the span must not be empty; both callers loop while bytes
    // remain.
    const std::uint8_t lead = bytes[0];
    std::size_t length = 0;
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
    if (lead < 0x80) {
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // After 0xE0 the second byte starts at 0xA0, since E0 A0 80 is U+0800, the first code
        // point that needs three bytes. After 0xED it stops at 0x9F, since ED 9F BF is U+D7FF, the
        // last before the surrogates.
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (bytes.size() < length || bytes[1] < low || bytes[1] > high) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if (bytes[i] < 0x80 || bytes[i] > 0xBF) {
            return 0;
        }
    }
    return length;
}

}  // namespace

bool isUtf8(std::span<const std::uint8_t> bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        if (bytes[i] < 0x80) {
            ++i;
            continue;
        }
        const std::size_t length = sequenceLength(bytes.subspan(i));
        if (length == 0) {
            return false;
        }
        i += length;
    }
    return true;
}

bool isUtf8(std::string_view text) {
    return isUtf8(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::string textFromUtf8(std::span<const std::uint8_t> bytes, bool* malformed) {
    if (isUtf8(bytes)) {
        return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    // Well-formed input never reaches this and leaves the flag untouched, so the caller must set
    // it to false beforehand.
    if (malformed != nullptr) {
        *malformed = true;
    }
    std::string text;
    text.reserve(bytes.size() + 8);
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::size_t length = sequenceLength(bytes.subspan(i));
        if (length == 0) {
            text.append(kReplacement);
            // Only one byte is skipped, so the next good character is not lost: E2 82 41 becomes
            // two replacement characters and then "A".
            ++i;
            continue;
        }
        text.append(reinterpret_cast<const char*>(bytes.data() + i), length);
        i += length;
    }
    return text;
}

}  // namespace platform::runtime
