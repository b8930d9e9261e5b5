#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace platform::social {

// The texts of an OAuth login for a native app: PKCE values, the state, and the encodings of
// addresses and forms.

// `bytes` random bytes from the system's generator, in unpadded URL-safe Base64.
std::string randomUrlSafeText(std::size_t bytes);
// The S256 code challenge of a PKCE verifier: its SHA-256 in unpadded URL-safe Base64.
std::string codeChallengeS256(std::string_view verifier);
// Unpadded URL-safe Base64 of raw bytes.
std::string base64UrlEncode(std::string_view bytes);

// Percent-encodes everything but the unreserved characters (RFC 3986).
std::string percentEncode(std::string_view text);
// Decodes %XX escapes and, for forms, '+' as a space; empty for a broken escape.
std::optional<std::string> percentDecode(std::string_view text, bool plusIsSpace = true);
// "a=1&b=2", each name and value percent-encoded, in the map's order.
std::string formEncode(const std::map<std::string, std::string>& fields);
// The fields of a query or form body; a field that does not decode is left out, and of a name
// given twice the first value counts.
std::map<std::string, std::string> parseQuery(std::string_view query);

}  // namespace platform::social
