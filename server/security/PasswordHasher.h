#pragma once

#include <string>
#include <string_view>

namespace devserver {

// Hashes passwords with scrypt and a fresh 16-byte salt. The stored text names its own cost, so a
// hash made at one cost verifies after the cost setting changed.
class PasswordHasher {
  public:
    // The scrypt cost: N = 2^logN, block size r, parallelism p.
    struct Cost {
        int logN = 15;
        int r = 8;
        int p = 1;
    };

    // A hasher at the recommended interactive cost.
    PasswordHasher() = default;
    // A hasher at the given cost (a cheap one where the hashes guard nothing).
    explicit PasswordHasher(Cost cost) : cost_(cost) {}

    // "scrypt$logN$r$p$salt$hash" with salt and hash in hex.
    std::string hash(std::string_view password) const;
    // True when the password matches the stored text; false for text this hasher did not make.
    bool verify(std::string_view password, std::string_view stored) const;

  private:
    Cost cost_;
};

}  // namespace devserver
