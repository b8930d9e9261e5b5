#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace devserver {

// Decodes %XX escapes once; with `plusIsSpace` also "+" (form encoding). None for a broken
// escape, so that a caller never sees half-decoded text.
std::optional<std::string> percentDecode(std::string_view text, bool plusIsSpace = false);

// Escapes everything but unreserved characters (RFC 3986), for query values.
std::string percentEncode(std::string_view text);

// The fields of a query string or form body ("a=1&b=2"); the first of repeated names wins, and
// a pair that does not decode is left out.
using FormFields = std::map<std::string, std::string>;
FormFields parseForm(std::string_view text);

// The path and the query of a request target.
struct Target {
    std::string_view path;
    std::string_view query;
};
Target splitTarget(std::string_view target);

}  // namespace devserver
