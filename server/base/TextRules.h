#pragma once

#include <string>
#include <string_view>

#include "platform/runtime/ControlCharacters.h"

namespace devserver {

// True when the text holds a control character (below U+0020, or DEL).
using platform::runtime::hasControlCharacter;

// A display name or user name that may be stored and shown: UTF-8, no control characters,
// and between 1 and maxBytes bytes long.
bool isPrintableText(std::string_view text, std::size_t maxBytes);

// A client's text to quote in an answer: itself between double quotes when it is printable and
// short, else a placeholder, so answers never carry bytes that are not text.
std::string quotedForAnswer(std::string_view text);

}  // namespace devserver
