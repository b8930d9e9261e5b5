/*
 * Turns a password into a text that carries its own scrypt cost and salt, and checks a password
 * against such a text. Hashing draws a salt, derives a key at the hasher's cost and joins the
 * parts with dollar signs. Verifying splits and bounds those parts, derives again at the cost they
 * name and compares the keys. Malformed text gives false, while a failed derivation throws only
 * when hashing.
 */
#include "server/security/PasswordHasher.h"

#include <openssl/evp.h>

#include <charconv>
#include <optional>
#include <stdexcept>
#include <vector>

#include "server/base/Crypto.h"

namespace devserver {
namespace {

constexpr std::size_t kSaltBytes = 16;
// Verification refuses a stored hash of any other length, so changing this invalidates the hashes
// already stored; the salt length may change freely.
constexpr std::size_t kHashBytes = 32;
// Bounds on a stored cost, so a tampered row cannot make verification take unbounded memory.
constexpr int kMaxLogN = 20;
// hash() does not check its cost against these bounds, so a hasher must be given one within them
// or verify() refuses its output.
constexpr int kMaxR = 16;
constexpr int kMaxP = 4;

std::optional<std::string> derive(std::string_view password, std::string_view salt,
                                  const PasswordHasher::Cost& cost) {
    std::string key(kHashBytes, '\0');
    // At logN 15 and r 8, N is 32768: scrypt needs about 32 MiB and the limit comes to 65 MiB.
    // OpenSSL fails the call when the limit is too low.
    const std::uint64_t n = std::uint64_t{1} << cost.logN;
    // Room for scrypt's 128 * r * N working buffer and then some.
    const std::uint64_t maxMemory = 256ull * cost.r * n + (1u << 20);
    if (EVP_PBE_scrypt(password.data(), password.size(),
                       reinterpret_cast<const unsigned char*>(salt.data()), salt.size(), n,
                       static_cast<std::uint64_t>(cost.r), static_cast<std::uint64_t>(cost.p),
                       maxMemory, reinterpret_cast<unsigned char*>(key.data()), key.size()) != 1) {
        return std::nullopt;
    }
    return key;
}

std::optional<std::string> fromHex(std::string_view hex) {
    if (hex.size() % 2 != 0) {
        return std::nullopt;
    }
    std::string out(hex.size() / 2, '\0');
    for (std::size_t i = 0; i < out.size(); ++i) {
        unsigned value = 0;
        const auto* begin = hex.data() + 2 * i;
        const auto result = std::from_chars(begin, begin + 2, value, 16);
        // Both digits must be consumed: "4g" parses as 4 but stops one character early, so it is
        // refused.
        if (result.ec != std::errc() || result.ptr != begin + 2) {
            return std::nullopt;
        }
        out[i] = static_cast<char>(value);
    }
    return out;
}

// Empty parts are kept, so "a$$b" gives three and text without a dollar gives one; verify() relies
// on the exact count.
std::vector<std::string_view> splitAtDollar(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find('$', start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) {
            return parts;
        }
        start = end + 1;
    }
}

// The whole text must be a number from 1 to max: "15x", "0", an empty part and an overflowing one
// all give nothing.
std::optional<int> parseSmallInt(std::string_view text, int max) {
    int value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size() || value < 1 ||
        value > max) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::string PasswordHasher::hash(std::string_view password) const {
    const auto saltBytes = randomBytes(kSaltBytes);
    const std::string salt(saltBytes.begin(), saltBytes.end());
    const auto key = derive(password, salt, cost_);
    if (!key) {
        throw std::runtime_error("scrypt failed");
    }
    return "scrypt$" + std::to_string(cost_.logN) + "$" + std::to_string(cost_.r) + "$" +
           std::to_string(cost_.p) + "$" + toHex(salt) + "$" + toHex(*key);
}

bool PasswordHasher::verify(std::string_view password, std::string_view stored) const {
    const auto parts = splitAtDollar(stored);
    if (parts.size() != 6 || parts[0] != "scrypt") {
        return false;
    }
    const auto logN = parseSmallInt(parts[1], kMaxLogN);
    const auto r = parseSmallInt(parts[2], kMaxR);
    const auto p = parseSmallInt(parts[3], kMaxP);
    const auto salt = fromHex(parts[4]);
    const auto expected = fromHex(parts[5]);
    if (!logN || !r || !p || !salt || !expected || expected->size() != kHashBytes) {
        return false;
    }
    // The cost comes from the stored text, not from cost_, and has passed the bounds above before
    // any memory is spent on it.
    const auto key = derive(password, *salt, Cost{*logN, *r, *p});
    return key && constantTimeEquals(*key, *expected);
}

}  // namespace devserver
