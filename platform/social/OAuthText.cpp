/*
 * Produces the random and hashed texts of a login, all through one unpadded URL-safe Base64
 * encoder. randomUrlSafeText and codeChallengeS256 both pass raw bytes to it, so 32 random bytes
 * or a SHA-256 digest each come out as 43 characters.
 */
#include "platform/social/OAuthText.h"

#include <openssl/rand.h>
#include <openssl/sha.h>

#include <stdexcept>
#include <vector>

namespace platform::social {

std::string base64UrlEncode(std::string_view bytes) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    out.reserve((bytes.size() * 4 + 2) / 3);
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        // The casts keep bytes of 0x80 and up from sign-extending into neighbouring bits. "Man"
        // splits into the 6-bit values 19, 22, 5 and 46 and gives "TWFu".
        const unsigned n = (static_cast<unsigned char>(bytes[i]) << 16) |
                           (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                           static_cast<unsigned char>(bytes[i + 2]);
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += kAlphabet[(n >> 6) & 63];
        out += kAlphabet[n & 63];
    }
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        // One leftover byte gives two characters and two give three, with the missing low bits as
        // zero: "M" gives "TQ".
        unsigned n = static_cast<unsigned char>(bytes[i]) << 16;
        if (rest == 2) {
            n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        }
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        if (rest == 2) {
            out += kAlphabet[(n >> 6) & 63];
        }
    }
    return out;
}

std::string randomUrlSafeText(std::size_t bytes) {
    std::vector<unsigned char> buffer(bytes);
    // Zero bytes skip the generator and give an empty text.
    if (bytes > 0 && RAND_bytes(buffer.data(), static_cast<int>(buffer.size())) != 1) {
        // Without good randomness the state and verifier would be guessable: refuse the login.
        throw std::runtime_error("the system's random generator failed");
    }
    return base64UrlEncode(
        std::string_view(reinterpret_cast<const char*>(buffer.data()), buffer.size()));
}

std::string codeChallengeS256(std::string_view verifier) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    // Hashes the verifier's characters as they stand, without decoding the Base64 first.
    SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest);
    return base64UrlEncode(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
}

}  // namespace platform::social
