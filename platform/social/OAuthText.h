#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/runtime/UrlCodec.h"

namespace platform::social {

// The texts of an OAuth login for a native app: PKCE values, the state, and the encodings of
// addresses and forms.

// `bytes` random bytes from the system's generator, in unpadded URL-safe Base64.
std::string randomUrlSafeText(std::size_t bytes);
// The S256 code challenge of a PKCE verifier: its SHA-256 in unpadded URL-safe Base64.
std::string codeChallengeS256(std::string_view verifier);
// Unpadded URL-safe Base64 of raw bytes.
std::string base64UrlEncode(std::string_view bytes);

// The address and form encodings come from the runtime.
using runtime::formEncode;
using runtime::parseForm;
using runtime::percentDecode;
using runtime::percentEncode;

}  // namespace platform::social
