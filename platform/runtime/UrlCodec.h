#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace platform::runtime {

// The encodings of addresses and HTML forms, shared by the social client and the devserver.

// Percent-encodes everything but the unreserved characters (RFC 3986), for query values.
std::string percentEncode(std::string_view text);
// Decodes %XX escapes once; with `plusIsSpace` also "+" (form encoding). None for a broken
// escape, so that a caller never sees half-decoded text.
std::optional<std::string> percentDecode(std::string_view text, bool plusIsSpace = false);

// The fields of a query or form body ("a=1&b=2").
using FormFields = std::map<std::string, std::string>;
// "a=1&b=2", each name and value percent-encoded, in the map's order.
std::string formEncode(const FormFields& fields);
// Reads a query or form body; a field that does not decode is left out, and of a name given
// twice the first value counts.
FormFields parseForm(std::string_view text);

}  // namespace platform::runtime
