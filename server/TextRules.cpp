/*
 * Checks text byte by byte for valid UTF-8 and control characters, and builds on both checks to
 * decide whether a text may be quoted back in an answer.
 */
#include "server/TextRules.h"

#include <cstdint>

namespace devserver {

bool isValidUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<std::uint8_t>(text[i]);
        int length = 0;
        std::uint32_t codePoint = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if ((lead & 0xe0) == 0xc0) {
            length = 2;
            codePoint = lead & 0x1f;
        } else if ((lead & 0xf0) == 0xe0) {
            length = 3;
            codePoint = lead & 0x0f;
        } else if ((lead & 0xf8) == 0xf0) {
            length = 4;
            codePoint = lead & 0x07;
        } else {
            return false;
        }
        // Checked before the loop reads ahead: a lone 0xe2 at the end announces three bytes that
        // are not there.
        if (i + length > text.size()) {
            return false;
        }
        for (int k = 1; k < length; ++k) {
            const auto next = static_cast<std::uint8_t>(text[i + k]);
            if ((next & 0xc0) != 0x80) {
                return false;
            }
            // Each continuation byte adds six bits: e2 82 ac goes 0x2, 0x82, 0x20ac.
            codePoint = (codePoint << 6) | (next & 0x3f);
        }
        // Refuses code points written longer than needed: c0 af decodes to 0x2f, below 0x80.
        // Surrogates and values above 0x10ffff fail too.
        const std::uint32_t smallest = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
        if (codePoint < smallest || codePoint > 0x10ffff ||
            (codePoint >= 0xd800 && codePoint <= 0xdfff)) {
            return false;
        }
        i += length;
    }
    return true;
}

bool hasControlCharacter(std::string_view text) {
    for (const char c : text) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (byte < 0x20 || byte == 0x7f) {
            return true;
        }
    }
    return false;
}

bool isPrintableText(std::string_view text, std::size_t maxBytes) {
    return !text.empty() && text.size() <= maxBytes && isValidUtf8(text) &&
           !hasControlCharacter(text);
}

std::string quotedForAnswer(std::string_view text) {
    if (text.empty()) {
        return "\"\"";
    }
    // The limit is 100 bytes, not characters.
    return isPrintableText(text, 100) ? "\"" + std::string(text) + "\"" : "(not shown)";
}

}  // namespace devserver
