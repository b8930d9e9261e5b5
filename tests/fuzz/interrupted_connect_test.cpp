/*
 * Feeds a retry helper a scripted connect step and checks how often the step runs and what the
 * helper hands back. The lambda stands in for the system call: it reports interruptions as often
 * as the case asks, then returns the case's error or really connects to a loopback listener.
 */
#include "fuzz/InterruptedConnect.h"

#include <gtest/gtest.h>

#include <string>

namespace {

namespace asio = boost::asio;
using asio::ip::tcp;

// The room server's harness connects while the fuzzer's timers send signals: an interrupted
// connect is tried again on a fresh socket until one connects; any other failure ends it.
TEST(InterruptedConnect, AnInterruptedConnectIsTriedAgainOnAFreshSocket) {
    asio::io_context io;
    // Port 0 lets the system pick a free port. Nothing calls accept: the listen queue is enough
    // for a connect to complete.
    tcp::acceptor listener(io, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
    const tcp::endpoint endpoint = listener.local_endpoint();
    const struct {
        std::string what;
        int interruptions;
        boost::system::error_code failure;
        bool connects;
        int tries;
    } cases[] = {
        {"two interruptions, then a connect", 2, {}, true, 3},
        {"a refusal is not tried again", 0, asio::error::connection_refused, false, 1},
        {"an interruption after every try gives up", 1000, {}, false, 100},
    };
    for (const auto& c : cases) {
        int tries = 0;
        const auto connected = fuzzing::connectedDespiteInterrupts(io, [&](tcp::socket& fresh) {
            ++tries;
            EXPECT_FALSE(fresh.is_open()) << c.what << ": each try takes a fresh socket";
            if (tries <= c.interruptions) {
                // Opening the socket first marks it as used, so a helper that passed the same one
                // again would fail the is_open check on the next try.
                fresh.open(tcp::v4());
                return boost::system::error_code(asio::error::interrupted);
            }
            if (c.failure) {
                return c.failure;
            }
            boost::system::error_code error;
            fresh.connect(endpoint, error);
            return error;
        });
        EXPECT_EQ(connected != nullptr, c.connects) << c.what;
        EXPECT_EQ(tries, c.tries) << c.what;
        if (connected) {
            EXPECT_TRUE(connected->is_open());
            EXPECT_EQ(connected->remote_endpoint().port(), endpoint.port()) << c.what;
        }
    }
}

}  // namespace
