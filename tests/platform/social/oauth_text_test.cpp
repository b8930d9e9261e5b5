/*
 * Checks the text helpers of an OAuth login with PKCE: URL-safe Base64, random verifiers and their
 * SHA-256 challenge, and the encoding and parsing of form fields. Fixed vectors pin the exact
 * output, while forms are also sent through encoder and parser to come back unchanged.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/social/OAuthText.h"

namespace platform::social {
namespace {

TEST(OAuthText, Base64UrlIsUnpaddedAndUrlSafe) {
    struct Case {
        std::string bytes;
        std::string encoded;
    };
    // Lengths one to six cover each remainder modulo three, where padding would appear. The last
    // two rows reach the values 62 and 63, written as - and _ in place of + and /.
    const Case cases[] = {
        {"", ""},
        {"f", "Zg"},
        {"fo", "Zm8"},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg"},
        {"fooba", "Zm9vYmE"},
        {"foobar", "Zm9vYmFy"},
        {"\xfb\xff", "-_8"},
        {"\xff\xff\xfe", "___-"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(base64UrlEncode(c.bytes), c.encoded) << c.encoded;
    }
}

TEST(OAuthText, VerifiersAreFreshPkceTextsAndTheChallengeIsTheirDigest) {
    std::set<std::string> seen;
    for (int i = 0; i < 20; ++i) {
        const std::string verifier = randomUrlSafeText(32);
        // 32 bytes are 256 bits; at 6 bits a character that takes 43 characters without padding.
        ASSERT_EQ(verifier.size(), 43u) << "the shortest verifier PKCE allows";
        EXPECT_EQ(verifier.find_first_not_of(
                      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
                  std::string::npos);
        // insert() reports false for a text already in the set, so a repeat fails.
        EXPECT_TRUE(seen.insert(verifier).second);
    }
    // SHA-256 of "abc", a published test vector, in URL-safe Base64.
    EXPECT_EQ(codeChallengeS256("abc"), "ungWv48Bz-pBQUDeXa4iI7ADYaOWF3qctBD_YfIAFa0");
}

TEST(OAuthText, FormsRoundTripThroughTheQueryParser) {
    const std::map<std::string, std::string> fields = {
        {"redirect_uri", "http://127.0.0.1:5000/callback?x=1&y=2"},
        {"state", "a b+c%d"},
        {"name", "Zoë"},
    };
    const std::string encoded = formEncode(fields);
    EXPECT_EQ(encoded.find_first_of(" ?/:+"), std::string::npos) << encoded;
    EXPECT_EQ(parseForm(encoded), fields);
}

TEST(OAuthText, TheQueryParserSkipsBrokenFieldsAndKeepsTheFirstOfTwins) {
    // A bad escape, %zz or the cut %4, drops its whole field, whereas a name without = is kept
    // with an empty value.
    const auto fields = parseForm("code=abc&bad=%zz&cut=%4&state=s1&state=s2&&flag&plus=a+b");
    EXPECT_EQ(fields.at("code"), "abc");
    EXPECT_EQ(fields.count("bad"), 0u);
    EXPECT_EQ(fields.count("cut"), 0u);
    EXPECT_EQ(fields.at("state"), "s1");
    EXPECT_EQ(fields.at("flag"), "");
    EXPECT_EQ(fields.at("plus"), "a b");
    EXPECT_FALSE(percentDecode("%").has_value());
    // With false as second argument the plus stays a plus instead of becoming a space.
    EXPECT_EQ(percentDecode("a+b", false), "a+b");
}

}  // namespace
}  // namespace platform::social
