/*
 * Decides which text may be stored or shown, and quotes a client's text for answers.
 */
#include "server/base/TextRules.h"

#include <cstdint>

#include "platform/runtime/Utf8.h"

namespace devserver {

bool isPrintableText(std::string_view text, std::size_t maxBytes) {
    return !text.empty() && text.size() <= maxBytes && platform::runtime::isUtf8(text) &&
           !hasControlCharacter(text);
}

std::string quotedForAnswer(std::string_view text) {
    if (text.empty()) {
        // Empty text is not printable by the rule above, so it is handled first.
        return "\"\"";
    }
    return isPrintableText(text, 100) ? "\"" + std::string(text) + "\"" : "(not shown)";
}

}  // namespace devserver
