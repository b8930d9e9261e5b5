#pragma once

#include <string>
#include <string_view>

#include "platform/runtime/HtmlText.h"

namespace devserver {

// The text with &, <, >, " and ' replaced by entities: safe in element content and in quoted
// attribute values.
using platform::runtime::escapeHtml;

// A whole HTML page with the (already escaped) title and body markup.
std::string htmlPage(std::string_view escapedTitle, std::string_view bodyMarkup);

}  // namespace devserver
