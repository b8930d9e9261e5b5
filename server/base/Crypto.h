#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace devserver {

// Bytes from the operating system's generator (getrandom); throws when it fails,
// because no token may ever be made from weaker randomness.
std::vector<std::uint8_t> randomBytes(std::size_t count);

// A fresh random 128-bit value as 32 lowercase hex digits: player tokens, codes, keys.
std::string randomToken();

// Lowercase hex of the bytes.
std::string toHex(std::string_view bytes);
std::string toHex(const std::vector<std::uint8_t>& bytes);

// The raw 32-byte SHA-256 digest.
std::string sha256(std::string_view data);

// Lowercase hex of HMAC-SHA256(key, data).
std::string hmacSha256Hex(std::string_view key, std::string_view data);

// Base64 without padding in the URL-safe alphabet (RFC 4648 section 5), as PKCE uses it.
std::string base64UrlEncode(std::string_view bytes);

// Compares in time that depends on the lengths only, so secrets cannot be guessed byte by byte.
bool constantTimeEquals(std::string_view a, std::string_view b);

}  // namespace devserver
