/*
 * Wraps the system's random generator and OpenSSL's digests, and encodes bytes as hex or URL-safe
 * base64. Tokens run from randomBytes through toHex, and the HMAC takes the same way out, while
 * sha256 hands back raw bytes. A failure of the generator or of OpenSSL throws, so a caller never
 * gets a partly filled result.
 */
#include "server/base/Crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <sys/random.h>

#include <array>
#include <cerrno>
#include <stdexcept>

namespace devserver {

std::vector<std::uint8_t> randomBytes(std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    std::size_t filled = 0;
    while (filled < count) {
        // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop
        // asks again for what is still missing.
        const ssize_t got = getrandom(bytes.data() + filled, count - filled, 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            throw std::runtime_error("the system random generator failed");
        }
        filled += static_cast<std::size_t>(got);
    }
    return bytes;
}

std::string randomToken() {
    return toHex(randomBytes(16));
}

std::string toHex(std::string_view bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        // char may be signed, and a negative value would index outside the digits. The byte 0xAF
        // gives 10 and 15, so "af".
        const auto byte = static_cast<unsigned char>(c);
        out.push_back(digits[byte >> 4]);
        out.push_back(digits[byte & 0x0f]);
    }
    return out;
}

std::string toHex(const std::vector<std::uint8_t>& bytes) {
    return toHex(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string sha256(std::string_view data) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_Digest(data.data(), data.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("SHA-256 failed");
    }
    // The length is passed along because a raw digest may contain zero bytes.
    return std::string(reinterpret_cast<const char*>(digest.data()), length);
}

std::string hmacSha256Hex(std::string_view key, std::string_view data) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> mac{};
    std::size_t length = 0;
    if (EVP_Q_mac(nullptr, "HMAC", nullptr, "SHA256", nullptr, key.data(), key.size(),
                  reinterpret_cast<const unsigned char*>(data.data()), data.size(), mac.data(),
                  mac.size(), &length) == nullptr) {
        throw std::runtime_error("HMAC-SHA256 failed");
    }
    return toHex(std::string_view(reinterpret_cast<const char*>(mac.data()), length));
}

constexpr char kUrlAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

std::string base64UrlEncode(std::string_view bytes) {
    std::string out;
    // Room for the padded length, which is never too little.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // Three bytes make 24 bits, cut into four groups of 6 from the top: "Man" becomes "TWFu".
    for (; i + 2 < bytes.size(); i += 3) {
        const std::uint32_t n = (static_cast<unsigned char>(bytes[i]) << 16) |
                                (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                                static_cast<unsigned char>(bytes[i + 2]);
        out.push_back(kUrlAlphabet[(n >> 18) & 63]);
        out.push_back(kUrlAlphabet[(n >> 12) & 63]);
        out.push_back(kUrlAlphabet[(n >> 6) & 63]);
        out.push_back(kUrlAlphabet[n & 63]);
    }
    const std::size_t rest = bytes.size() - i;
    // One byte left over gives two characters and two bytes give three, with the missing low bits
    // zero: the single byte 0xFF has the groups 63 and 48, so "_w".
    if (rest > 0) {
        std::uint32_t n = static_cast<unsigned char>(bytes[i]) << 16;
        if (rest == 2) {
            n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        }
        out.push_back(kUrlAlphabet[(n >> 18) & 63]);
        out.push_back(kUrlAlphabet[(n >> 12) & 63]);
        if (rest == 2) {
            out.push_back(kUrlAlphabet[(n >> 6) & 63]);
        }
    }
    return out;
}

bool constantTimeEquals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    // Two empty texts are equal without a call, since their data pointers may be null.
    return a.empty() || CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace devserver
