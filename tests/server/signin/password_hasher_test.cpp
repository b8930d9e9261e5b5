/*
 * Checks PasswordHasher by hashing a password and verifying it against the stored text, whether
 * intact, altered or of another form. The stored text carries its own cost and salt, so verify()
 * needs nothing else but the password.
 */
#include <gtest/gtest.h>

#include <string>

#include "server/security/PasswordHasher.h"

namespace devserver {
namespace {

const PasswordHasher kCheap(PasswordHasher::Cost{10, 8, 1});

TEST(PasswordHasherTest, VerifiesOnlyTheRightPassword) {
    const std::string stored = kCheap.hash("hunter22");
    EXPECT_TRUE(kCheap.verify("hunter22", stored));
    EXPECT_FALSE(kCheap.verify("hunter23", stored));
    EXPECT_FALSE(kCheap.verify("", stored));
    EXPECT_NE(kCheap.hash("hunter22"), stored) << "a fresh salt every time";
}

TEST(PasswordHasherTest, StoredCostIsUsedAfterTheSettingChanged) {
    const std::string stored = kCheap.hash("hunter22");
    // The cost comes from the stored text, not from the verifying object, so raising the setting
    // keeps old passwords valid.
    EXPECT_TRUE(PasswordHasher(PasswordHasher::Cost{11, 8, 1}).verify("hunter22", stored));
}

TEST(PasswordHasherTest, MalformedOrTamperedStoredTextNeverVerifies) {
    const std::string stored = kCheap.hash("hunter22");
    std::string flipped = stored;
    // Swapping one final digit keeps length and format intact, so only the comparison of the hash
    // can reject it.
    flipped.back() = flipped.back() == '0' ? '1' : '0';
    for (const std::string& text :
         {std::string(), std::string("hunter22"), flipped, stored.substr(0, stored.size() - 2),
          std::string("scrypt$40$8$1$00$00"), std::string("scrypt$10$8$1$zz$") + "00",
          "pbkdf2" + stored.substr(6)}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(kCheap.verify("hunter22", text));
    }
}

}  // namespace
}  // namespace devserver
