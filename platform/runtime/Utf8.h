#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace platform::runtime {

// Whether the bytes are well-formed UTF-8: no overlong forms, no surrogates, nothing past
// U+10FFFF, no sequence cut short.
bool isUtf8(std::span<const std::uint8_t> bytes);
bool isUtf8(std::string_view text);

// UTF-8 bytes as text; each malformed byte becomes U+FFFD, and *malformed is set when given.
std::string textFromUtf8(std::span<const std::uint8_t> bytes, bool* malformed = nullptr);

}  // namespace platform::runtime
