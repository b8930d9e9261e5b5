#pragma once

#include <string>
#include <string_view>

namespace platform::runtime {

// The text with &, <, >, " and ' replaced by entities: safe in element content and in quoted
// attribute values. Shared by the social client's loopback pages and the devserver's pages.
std::string escapeHtml(std::string_view text);

}  // namespace platform::runtime
