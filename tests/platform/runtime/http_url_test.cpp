/*
 * Checks how an http or https address is split into scheme, host, port and request target, which
 * spellings are refused, and which addresses share a pool key. hostHeader and poolKey are read
 * from the parsed value, after defaults and lower-casing have been applied.
 */
#include "platform/runtime/HttpUrl.h"

#include <gtest/gtest.h>

namespace platform::runtime {
namespace {

TEST(HttpUrl, TakesWellFormedAddressesApart) {
    struct Case {
        const char* url;
        HttpUrl expected;
        // Names the port only when it differs from the scheme's default, and gives an IPv6 host
        // back the brackets that expected.host lacks.
        const char* hostHeader;
    };
    const Case cases[] = {
        {"http://Example.COM/api/13?x=1#part",
         {false, "example.com", 80, "/api/13?x=1"},
         "example.com"},
        {"https://api.example.com:8443",
         {true, "api.example.com", 8443, "/"},
         "api.example.com:8443"},
        {"HTTPS://host?query", {true, "host", 443, "/?query"}, "host"},
        {"http://127.0.0.1:80/", {false, "127.0.0.1", 80, "/"}, "127.0.0.1"},
        {"http://[::1]:8080/a", {false, "::1", 8080, "/a"}, "[::1]:8080"},
        {"https://[::1]/", {true, "::1", 443, "/"}, "[::1]"},
    };
    for (const Case& c : cases) {
        const std::optional<HttpUrl> url = HttpUrl::parse(c.url);
        ASSERT_TRUE(url) << c.url;
        EXPECT_EQ(*url, c.expected) << c.url;
        EXPECT_EQ(url->hostHeader(), c.hostHeader) << c.url;
    }
}

TEST(HttpUrl, RefusesAnythingElse) {
    // Ports 0 and 65536 sit just outside the valid range on either side.
    for (const char* url :
         {"", "ftp://host/", "file:///etc/passwd", "host/path", "http://", "http:///path",
          "http://:80/", "http://host:/", "http://host:0/", "http://host:65536/", "http://host:8o/",
          "http://user@host/", "http://host/a b", "http://host/\n", "http://[::1/",
          "http://[::1]x/"}) {
        EXPECT_FALSE(HttpUrl::parse(url)) << url;
    }
}

TEST(HttpUrl, PoolKeySeparatesSchemeHostAndPort) {
    // The optional is dereferenced unchecked, so pass only addresses that parse accepts.
    const auto key = [](const char* url) { return HttpUrl::parse(url)->poolKey(); };
    EXPECT_EQ(key("http://host/a"), key("http://HOST:80/b?c"));
    EXPECT_NE(key("http://host/"), key("https://host/"));
    EXPECT_NE(key("http://host/"), key("http://host:8080/"));
    EXPECT_NE(key("http://host/"), key("http://other/"));
}

}  // namespace
}  // namespace platform::runtime
