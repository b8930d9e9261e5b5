// The client address behind load balancers: a forwarded-address header counts only when the
// direct peer is a trusted proxy, and then only its right end, which the proxies wrote.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/http/ClientAddress.h"

namespace devserver::testing {
namespace {

// One row of the table: the settings (trusted, header), the request as it arrives (peer, fields)
// and the address that must come out (client). An entry of trusted is an address or a network, and
// what is printed when the row fails.
struct AddressCase {
    const char* what;
    std::vector<const char*> trusted;
    ForwardedHeader header;
    const char* peer;
    std::vector<const char*> fields;  // the header's fields, in order
    const char* client;
};

// Gives each entry of fields a header field of its own, in order, so a row can tell one field
// holding a list from several fields.
ServerRequest requestWith(ForwardedHeader header, const std::vector<const char*>& fields) {
    ServerRequest request;
    const char* name = header == ForwardedHeader::Forwarded ? "Forwarded" : "X-Forwarded-For";
    for (const char* field : fields) {
        // insert keeps earlier fields of the same name, where set would replace them; the row
        // "several fields are one list" depends on that.
        request.insert(name, field);
    }
    return request;
}

TEST(ClientAddress, ComesFromTheHeaderOnlyPastTrustedProxies) {
    using enum ForwardedHeader;
    const std::vector<const char*> lb{"10.0.0.2"};
    const std::vector<const char*> lbs{"10.0.0.2", "10.0.0.3", "2001:db8::2"};
    const std::vector<const char*> subnets{"10.0.0.0/24", "2001:db8::/32"};
    const std::vector<AddressCase> cases{
        {"no trusted proxy: the header is ignored",
         {},
         XForwardedFor,
         "10.0.0.2",
         {"203.0.113.7"},
         "10.0.0.2"},
        {"an untrusted peer's header is ignored",
         lb,
         XForwardedFor,
         "198.51.100.9",
         {"203.0.113.7"},
         "198.51.100.9"},
        {"a trusted peer names the client",
         lb,
         XForwardedFor,
         "10.0.0.2",
         {"203.0.113.7"},
         "203.0.113.7"},
        {"the right-most untrusted entry, not what the client wrote before it",
         lb,
         XForwardedFor,
         "10.0.0.2",
         {"1.2.3.4, 203.0.113.7"},
         "203.0.113.7"},
        {"a chain of trusted proxies is walked from the right",
         lbs,
         XForwardedFor,
         "10.0.0.2",
         {"1.2.3.4, 203.0.113.7, 10.0.0.3"},
         "203.0.113.7"},
        {"several fields are one list",
         lbs,
         XForwardedFor,
         "10.0.0.2",
         {"1.2.3.4, 203.0.113.7", "10.0.0.3"},
         "203.0.113.7"},
        {"garbage left of the client is never read",
         lb,
         XForwardedFor,
         "10.0.0.2",
         {"not an address, 203.0.113.7"},
         "203.0.113.7"},
        {"every hop trusted: the farthest",
         lbs,
         XForwardedFor,
         "10.0.0.2",
         {"10.0.0.3, 10.0.0.3"},
         "10.0.0.3"},
        {"a trusted peer without the header", lb, XForwardedFor, "10.0.0.2", {}, "10.0.0.2"},
        {"malformed: the peer", lb, XForwardedFor, "10.0.0.2", {"203.0.113.7, bogus"}, "10.0.0.2"},
        {"empty entry: the peer", lb, XForwardedFor, "10.0.0.2", {"203.0.113.7, "}, "10.0.0.2"},
        {"host names are not addresses",
         lb,
         XForwardedFor,
         "10.0.0.2",
         {"example.com"},
         "10.0.0.2"},
        {"ports and brackets are dropped",
         lb,
         XForwardedFor,
         "10.0.0.2",
         {"203.0.113.7:4711"},
         "203.0.113.7"},
        {"IPv6 with a port", lb, XForwardedFor, "10.0.0.2", {"[2001:db8::7]:4711"}, "2001:db8::7"},
        {"IPv4 seen through IPv6",
         lb,
         XForwardedFor,
         "::ffff:10.0.0.2",
         {"::ffff:203.0.113.7"},
         "203.0.113.7"},
        {"a trusted IPv6 proxy", lbs, XForwardedFor, "2001:db8::2", {"203.0.113.7"}, "203.0.113.7"},
        {"Forwarded: for= of the last element",
         lb,
         Forwarded,
         "10.0.0.2",
         {"for=1.2.3.4, for=203.0.113.7;proto=https;by=10.0.0.2"},
         "203.0.113.7"},
        {"Forwarded: quoted IPv6 with a port",
         lb,
         Forwarded,
         "10.0.0.2",
         {R"(for="[2001:db8:cafe::17]:4711")"},
         "2001:db8:cafe::17"},
        {"Forwarded: FOR in any case",
         lb,
         Forwarded,
         "10.0.0.2",
         {"For=203.0.113.7"},
         "203.0.113.7"},
        {"Forwarded: an unknown or hidden node is the peer",
         lb,
         Forwarded,
         "10.0.0.2",
         {"for=unknown"},
         "10.0.0.2"},
        {"Forwarded: an element without for is the peer",
         lb,
         Forwarded,
         "10.0.0.2",
         {"proto=https"},
         "10.0.0.2"},
        {"a trusted network holds its addresses",
         subnets,
         XForwardedFor,
         "10.0.0.77",
         {"203.0.113.7, 10.0.0.9"},
         "203.0.113.7"},
        {"and not its neighbours", subnets, XForwardedFor, "10.0.1.2", {"203.0.113.7"}, "10.0.1.2"},
        {"a trusted IPv6 network",
         subnets,
         XForwardedFor,
         "2001:db8:5::1",
         {"203.0.113.7"},
         "203.0.113.7"},
        {"an IPv4 network holds no IPv6 peer",
         {"0.0.0.0/0"},
         XForwardedFor,
         "2001:db9::1",
         {"203.0.113.7"},
         "2001:db9::1"},
        {"the header not configured is ignored", lb, Forwarded, "10.0.0.2", {}, "10.0.0.2"},
    };
    // Settings and request are built anew for each row, so no row sees the proxies of another and
    // their order does not matter.
    for (const AddressCase& c : cases) {
        ProxySettings proxies;
        for (const char* proxy : c.trusted) {
            const auto parsed = parseProxyList(proxy);
            // A row with no trusted entry never gets here and keeps an empty list; parseProxyList
            // would throw on an empty text, as the next test shows.
            proxies.trustedProxies.insert(proxies.trustedProxies.end(), parsed.begin(),
                                          parsed.end());
        }
        proxies.header = c.header;
        // The configured header alone is read; the other one is the client's to write.
        ServerRequest request = requestWith(c.header, c.fields);
        // Every row also carries the header that is not configured, naming 198.51.100.1. No row
        // expects that address, so reading the wrong header fails. The last row rests on this
        // alone, since its configured header has no fields.
        request.insert(c.header == Forwarded ? "X-Forwarded-For" : "Forwarded",
                       c.header == Forwarded ? "198.51.100.1" : "for=198.51.100.1");
        EXPECT_EQ(clientAddress(c.peer, request, proxies), c.client) << c.what;
    }
}

TEST(ClientAddress, SettingsAreCheckedAtStart) {
    // The entries come out in the order they were written, which the indexes below rely on, and a
    // blank after a comma is accepted.
    const auto proxies = parseProxyList("10.0.0.2, ::1, 10.1.0.0/16");
    ASSERT_EQ(proxies.size(), 3u);
    EXPECT_EQ(proxies[1].network, boost::asio::ip::make_address("::1"));
    // 128 bits is the full length of an IPv6 address, so the prefix leaves room for one address.
    EXPECT_EQ(proxies[1].prefixBits, 128u) << "an address alone is itself only";
    EXPECT_EQ(proxies[2].prefixBits, 16u);
    for (const char* wrong :
         {"", "10.0.0.2,", "lb.example.com", "10.0.0.0/33", "10.0.0.0/", "10.0.0.0/-1", "::/129"}) {
        EXPECT_THROW(parseProxyList(wrong), std::invalid_argument) << wrong;
    }
    // The lower-case spelling is accepted as well.
    EXPECT_EQ(parseForwardedHeader("x-forwarded-for"), ForwardedHeader::XForwardedFor);
    EXPECT_EQ(parseForwardedHeader("Forwarded"), ForwardedHeader::Forwarded);
    // Any other header name throws instead of falling back to a default.
    EXPECT_THROW(parseForwardedHeader("X-Real-IP"), std::invalid_argument);
}

}  // namespace
}  // namespace devserver::testing
