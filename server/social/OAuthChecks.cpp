#include "server/social/OAuthChecks.h"

#include "platform/runtime/HttpUrl.h"
#include "server/base/Crypto.h"

namespace devserver {

bool isLoopbackRedirect(std::string_view redirectUri) {
    // A fragment would swallow the query that is appended to the address later, and browsers read
    // a backslash as a slash, which could move the end of the host name.
    if (redirectUri.find('#') != std::string_view::npos ||
        redirectUri.find('\\') != std::string_view::npos || redirectUri.size() > 2048) {
        return false;
    }
    const auto url = platform::runtime::HttpUrl::parse(redirectUri);
    if (!url || url->secure) {
        return false;
    }
    // The host must be exactly the loopback name as written, not a name that merely starts
    // with it ("127.0.0.1.example.org").
    return url->host == "127.0.0.1" || url->host == "::1" || url->host == "localhost";
}

bool isPkceText(std::string_view text) {
    // 43 is also the length of a SHA-256 digest in unpadded Base64: 32 bytes are 256 bits, at 6
    // bits a character.
    if (text.size() < 43 || text.size() > 128) {
        return false;
    }
    for (const char c : text) {
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                                (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
                                c == '~';
        if (!unreserved) {
            return false;
        }
    }
    return true;
}

bool verifierMatchesChallenge(std::string_view verifier, std::string_view challenge) {
    return isPkceText(verifier) && isPkceText(challenge) &&
           constantTimeEquals(base64UrlEncode(sha256(verifier)), challenge);
}

}  // namespace devserver
