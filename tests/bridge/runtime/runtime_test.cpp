/*
 * Exercises the runtime's event loop against a live devserver: posted work, throwing callbacks,
 * time limits and what the runtime's end takes down with it. Calls are asynchronous, so a test
 * starts one and then turns the loop with runUntil until the callback has set a local variable.
 * The fixture starts the server, builds the runtime on its address and registers a player before
 * the test body runs. Reports of throwing callbacks are looked up in the server's own storage, not
 * through the client.
 */
#include "utils/velloro/Runtime.h"
#include "tests/support/LiveBackend.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bridge/BigDB.h"
#include "bridge/Client.h"
#include "bridge/Connection.h"
#include "bridge/DatabaseObject.h"
#include "bridge/Message.h"
#include "bridge/Multiplayer.h"
#include "bridge/StageView.h"
#include "server/DevServer.h"
#include "utils/velloro/Velloro.h"

namespace velloro {
namespace {

// The longest a wait may take, not a delay: runUntil returns once its condition holds.
constexpr std::chrono::seconds kPatience(30);

// A devserver on ephemeral loopback ports and a program's runtime on it, signed in as a new
// player.
class RuntimeAgainstDevServer : public ::testing::Test {
  protected:
    // The order matters: the server must be started before its address is asked for, and the
    // runtime must exist before the registration, because the static entry has no transport
    // without one.
    void SetUp() override {
        devserver::DevServerConfig config = testsupport::liveServerConfig();
        server.start(config);
        runtime = std::make_unique<Runtime>(server.apiBaseUrl());
        Velloro::quickConnect().simpleRegister(
            headlessStage(), "zor-local", "rita", "rita-password-1", "", Arg{}, Arg{}, ValueMap{},
            Arg{}, TextList{}, [&](std::shared_ptr<Client> c) { client = std::move(c); },
            [&](const VelloroError& e) { FAIL() << e.message(); });
        // FAIL in the error callback leaves only that lambda. After a refused registration client
        // stays null, so this wait runs to its limit and then ends the setup.
        ASSERT_TRUE(runtime->runUntil([&] { return client != nullptr; }, kPatience));
    }
    // Takes things down in the reverse order of SetUp, the server last. A test may already have
    // ended the runtime itself; resetting an empty pointer does nothing.
    void TearDown() override {
        client.reset();
        runtime.reset();
        server.stop();
    }

    // Copies the records out inside the callback, so the storage is not touched after withStorage
    // returns.
    std::vector<devserver::ErrorRecord> errorRecords() {
        std::vector<devserver::ErrorRecord> records;
        server.withStorage(
            [&](devserver::Storage& storage) { records = storage.errorLog().list(std::nullopt); });
        return records;
    }
    bool errorLogHolds(const std::string& stacktracePart) {
        for (const auto& record : errorRecords()) {
            // A record may carry no stack trace, so that is checked before the search.
            if (record.stacktrace && record.stacktrace->find(stacktracePart) != std::string::npos)
                return true;
        }
        return false;
    }
    // The error log is written by a call of its own: wait for its record on the server.
    void awaitErrorRecord(const std::string& stacktracePart) {
        // The log is read again each time the condition is checked, while runUntil keeps the loop
        // turning so that the report can go out.
        EXPECT_TRUE(runtime->runUntil([&] { return errorLogHolds(stacktracePart); }, kPatience))
            << "no error-log record for " << stacktracePart;
    }

    devserver::DevServer server;
    std::unique_ptr<Runtime> runtime;
    std::shared_ptr<Client> client;
};

// A thread of the program's own hands work over; it runs on the runtime's thread, inside
// runUntil, in the order of posting, and work that throws stops neither the loop nor the rest.
TEST(RuntimePost, WorkFromAnotherThreadRunsOnTheRuntimesThreadInOrder) {
    // No call is made through this runtime, so nothing has to listen at the address.
    Runtime runtime("http://127.0.0.1:9/api");
    const std::thread::id runtimeThread = std::this_thread::get_id();
    // Needs no lock: the posted work and the wait's condition both run on the thread that is
    // inside runUntil.
    std::vector<int> ran;
    bool onItsThread = true;
    std::thread poster([&] {
        for (int i = 0; i < 3; ++i) {
            // Takes i by value, because the work may run after the loop has moved on.
            runtime.post([&, i] {
                onItsThread = onItsThread && std::this_thread::get_id() == runtimeThread;
                ran.push_back(i);
                // Throws after the push, so item 1 still counts; the wait for three entries then
                // ends only if item 2 runs as well.
                if (i == 1) {
                    throw std::runtime_error("the posted work broke");
                }
            });
        }
    });
    // EXPECT rather than ASSERT: an early return here would destroy a joinable thread, which ends
    // the process.
    EXPECT_TRUE(runtime.runUntil([&] { return ran.size() == 3; }, kPatience));
    poster.join();
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(onItsThread);
}

TEST_F(RuntimeAgainstDevServer, ACallbackThatThrowsIsReportedAndTheNextCallWorks) {
    bool threw = false;
    client->bigDB().loadMyPlayerObject([&](std::shared_ptr<DatabaseObject>) {
        // Set before the throw, or the wait below would never see that the callback ran.
        threw = true;
        throw std::runtime_error("the game's callback broke");
    });
    ASSERT_TRUE(runtime->runUntil([&] { return threw; }, kPatience));
    awaitErrorRecord("In callback handler for BigDB.loadMyPlayerObject");

    std::shared_ptr<DatabaseObject> mine;
    client->bigDB().loadMyPlayerObject(
        [&](std::shared_ptr<DatabaseObject> object) { mine = std::move(object); });
    EXPECT_TRUE(runtime->runUntil([&] { return mine != nullptr; }, kPatience));
}

TEST_F(RuntimeAgainstDevServer, ARoomHandlerThatThrowsLeavesTheLinkServingTheNextMessages) {
    std::vector<std::shared_ptr<Connection>> seats;
    const auto joined = [&](std::shared_ptr<Connection> seat) { seats.push_back(seat); };
    client->multiplayer().createJoinRoom("runtime-room", "Chat", false, {}, {}, joined);
    ASSERT_TRUE(runtime->runUntil([&] { return seats.size() == 1; }, kPatience));
    // Starts only once the first join is done, so seats[0] is the creator and seats[1] the second
    // player.
    client->multiplayer().joinRoom("runtime-room", {}, joined);
    ASSERT_TRUE(runtime->runUntil([&] { return seats.size() == 2; }, kPatience));

    std::vector<std::string> heard;
    seats[1]->addMessageHandler("say", [&](const Message& message) {
        heard.push_back(message.getString(0));
        // Only the first message breaks the handler; it is recorded before the throw so that the
        // wait can count it.
        if (heard.size() == 1) {
            throw std::runtime_error("the room handler broke");
        }
    });
    seats[0]->sendMessage(Message("say", std::string("first")));
    // The second message is sent after the handler has thrown, so hearing it shows that the link
    // survived.
    ASSERT_TRUE(runtime->runUntil([&] { return heard.size() == 1; }, kPatience));
    seats[0]->sendMessage(Message("say", std::string("second")));
    EXPECT_TRUE(runtime->runUntil([&] { return heard.size() == 2; }, kPatience));
    EXPECT_EQ(heard, (std::vector<std::string>{"first", "second"}));
    EXPECT_TRUE(seats[1]->connected());
    awaitErrorRecord("addMessageHandler(\"say\")");
}

TEST_F(RuntimeAgainstDevServer, RunUntilEndsAtItsLimitAndPollNeverWaits) {
    // Nothing will make this true: the limit ends the wait, with false.
    EXPECT_FALSE(runtime->runUntil([] { return false; }, std::chrono::milliseconds(30)));
    runtime->poll();  // nothing is ready: returns at once

    // A game's frame loop polls; the answer comes in one of its frames.
    std::shared_ptr<DatabaseObject> mine;
    client->bigDB().loadMyPlayerObject(
        [&](std::shared_ptr<DatabaseObject> object) { mine = std::move(object); });
    // The condition itself polls, so the answer may be delivered from inside the poll as well as
    // by the outer wait.
    EXPECT_TRUE(runtime->runUntil(
        [&] {
            runtime->poll();
            return mine != nullptr;
        },
        kPatience));
}

TEST_F(RuntimeAgainstDevServer, ItsEndUnconfiguresTheEntryAndEndsTheRoomLinks) {
    std::shared_ptr<Connection> seat;
    client->multiplayer().createJoinRoom("runtime-end", "Chat", false, {}, {},
                                         [&](std::shared_ptr<Connection> s) { seat = s; });
    ASSERT_TRUE(runtime->runUntil([&] { return seat != nullptr; }, kPatience));
    ASSERT_TRUE(seat->connected());

    // The test still holds the seat and the client, so the link ends because of the runtime and
    // not because its last owner went away.
    runtime.reset();
    EXPECT_FALSE(seat->connected());
    EXPECT_FALSE(Velloro::hasImplementation());
    // Without a runtime the entry has no transport: a call fails at once, in its error callback.
    std::optional<VelloroError> refused;
    Velloro::quickConnect().simpleConnect(
        headlessStage(), "zor-local", "rita", "rita-password-1", TextList{},
        [](std::shared_ptr<Client>) {}, [&](const VelloroError& e) { refused = e; });
    // No loop is left to turn, so the error must be there by the time simpleConnect returns.
    EXPECT_TRUE(refused.has_value());
}

}  // namespace
}  // namespace velloro
