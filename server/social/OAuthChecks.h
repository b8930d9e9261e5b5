#pragma once

#include <string_view>

namespace devserver {

// The checks of OAuth for native apps: the app listens on a loopback address and proves with
// PKCE (S256) that the token request comes from the app that started the login.

// True for an http:// address on 127.0.0.1, [::1] or localhost, with any port and path, and
// without a fragment: the only addresses the login page redirects to.
bool isLoopbackRedirect(std::string_view redirectUri);

// True for a code verifier or code challenge: 43 to 128 unreserved characters.
bool isPkceText(std::string_view text);

// True when the verifier's SHA-256, in unpadded URL-safe Base64, is the challenge.
bool verifierMatchesChallenge(std::string_view verifier, std::string_view challenge);

}  // namespace devserver
