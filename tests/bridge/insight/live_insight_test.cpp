/*
 * Signs a client in to an in-process devserver and checks that segment changes and tracked events
 * survive the round trip. SetUp points the static Velloro settings at the backend and waits for
 * the sign-in, so the tests start with a valid client. They then issue their calls through
 * await(), which leaves `error` empty on success or holding the refusal. The event test also reads
 * the server's store directly, because the client's callbacks alone would not prove what was
 * stored.
 */
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "Minilogo.h"
#include "bridge/Client.h"
#include "bridge/generated/messages/playerinsight.pb.h"
#include "bridge/utils/RuntimeHttpTransport.h"
#include "platform/display/Stage.h"
#include "platform/runtime/EventLoop.h"
#include "platform/runtime/HttpClient.h"
#include "server/DevServer.h"
#include "server/base/Crypto.h"
#include "server/insight/InsightStore.h"
#include "tests/support/LiveBackend.h"
#include "utils/velloro/DisplayStage.h"
#include "utils/velloro/Velloro.h"

namespace velloro {
namespace {

// The analytics service of a client signed in to a real devserver on loopback ports. The
// server answers on its own thread; the test pumps the client's loop until a callback ran.
class LiveInsightTest : public testsupport::LiveBackendTest {
  protected:
    void SetUp() override {
        LiveBackendTest::SetUp();
        // The settings are static, so they must be in place before connect() starts the sign-in.
        Velloro::configure(backend->settings);
        Minilogo::setShowLogo(true);

        Velloro::connect(stage, "zor-local", "game-server", "player-7",
                         devserver::hmacSha256Hex("connection-secret", "player-7"), Arg{},
                         TextList{"level:3", "vip"},
                         ClientCallback([this](std::shared_ptr<Client> c) { client = c; }),
                         onError());
        // Waiting for either outcome lets a refused sign-in end the wait at once, and the next
        // assertion then prints its message.
        ASSERT_TRUE(waitFor([&] { return client != nullptr || error.has_value(); }, "the sign-in"));
        ASSERT_TRUE(client) << (error ? error->message() : "");
    }
    void configure(devserver::DevServerConfig& config) override {
        config.game.connections = {{"game-server", "connection-secret"}};
    }
    void TearDown() override {
        // Default settings replace the backend's while the backend still exists; otherwise the
        // static entry would carry them into the next test.
        Velloro::configure(ClientSettings());
        LiveBackendTest::TearDown();
    }

    // Runs one call that ends in `callback` or `errorHandler` and waits for it.
    void await(const std::function<void(DoneCallback, ErrorCallback)>& start) {
        bool done = false;
        // An error left from an earlier call would satisfy the wait below before this call was
        // answered.
        error.reset();
        start([&done] { done = true; }, onError());
        ASSERT_TRUE(
            waitFor([&] { return done || error.has_value(); }, "an answer from the devserver"));
    }
    ErrorCallback onError() {
        return [this](const VelloroError& e) { error = e; };
    }

    std::shared_ptr<platform::display::Stage> stage =
        std::make_shared<platform::display::Stage>(1000.0f, 1280.0f);
    std::shared_ptr<Client> client;
    std::optional<VelloroError> error;
};

TEST_F(LiveInsightTest, SegmentsGoRoundTheBackendAndStayWithThePlayer) {
    PlayerInsight& insight = client->playerInsight();
    // The sign-in passed "level:3", which is split at the colon into the key "level" and the value
    // "3".
    EXPECT_EQ(insight.getSegment("level"), "3");
    EXPECT_EQ(insight.playersOnline(), 1);

    await([&](DoneCallback done, ErrorCallback failed) {
        insight.setSegments({"level:4", "country:br"}, done, failed);
    });
    ASSERT_FALSE(error) << error->message();
    EXPECT_EQ(insight.getSegment("level"), "4");
    EXPECT_EQ(insight.getSegment("country"), "br");

    await([&](DoneCallback done, ErrorCallback failed) {
        insight.setSegments({":nokey"}, done, failed);
    });
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->type() == VelloroError::InvalidSegment());
    EXPECT_EQ(insight.getSegment("country"), "br") << "a refused change keeps the state";

    await([&](DoneCallback done, ErrorCallback failed) { insight.refresh(done, failed); });
    ASSERT_FALSE(error) << error->message();
    EXPECT_EQ(insight.getSegment("vip"), "");
    // The three are level, country and the vip given at sign-in, so setSegments merges into the
    // existing segments. The count is also what shows that vip is there, as its value is empty.
    EXPECT_EQ(client->playerInsightState().segments_size(), 3);
}

TEST_F(LiveInsightTest, TrackedEventsReachTheStore) {
    await([&](DoneCallback done, ErrorCallback failed) {
        // A number belongs to the name before it: these three items make two events, "level" with
        // 3 and "win" with 0.
        client->playerInsight().trackEvents({"level", 3, "win"}, done, failed);
    });
    ASSERT_FALSE(error) << error->message();
    await([&](DoneCallback done, ErrorCallback failed) {
        client->playerInsight().trackExternalPayment("EUR", 250, done, failed);
    });
    ASSERT_FALSE(error) << error->message();

    std::vector<devserver::InsightEvent> events;
    std::vector<devserver::InsightPayment> payments;
    server.withStorage([&](devserver::Storage& storage) {
        devserver::InsightStore store(storage.database());
        events = store.events({"zor-local", "player-7"});
        payments = store.payments({"zor-local", "player-7"});
    });
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].eventType, "level");
    EXPECT_EQ(events[0].value, 3);
    EXPECT_EQ(events[1].eventType, "win");
    EXPECT_EQ(events[1].value, 0);
    ASSERT_EQ(payments.size(), 1u);
    EXPECT_EQ(payments[0].amount, 250);
}

}  // namespace
}  // namespace velloro
