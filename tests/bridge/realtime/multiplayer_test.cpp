#include "bridge/Multiplayer.h"
#include "bridge/LoopHandle.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FakeTransport.h"
#include "RoomServerStub.h"
#include "bridge/Client.h"
#include "bridge/SessionValues.h"
#include "bridge/generated/messages/errorlog.pb.h"
#include "bridge/generated/messages/multiplayer.pb.h"
#include "platform/runtime/Clock.h"
#include "platform/runtime/EventLoop.h"
#include "platform/runtime/Log.h"
#include "tests/support/LoopWait.h"

namespace {

using platform::runtime::EventLoop;
using platform::runtime::ManualClock;
using realtime_test::FakeTransport;
using realtime_test::RoomServerStub;
using velloro::Client;
using velloro::Connection;
using velloro::Message;
using velloro::Multiplayer;
using velloro::RoomInfo;
using velloro::ValueMap;
using velloro::VelloroError;
namespace messages = velloro::messages;

// Takes the repeated field itself, so it serves the outputs of both joinRoom and createJoinRoom.
void addEndpoint(google::protobuf::RepeatedPtrField<messages::ServerEndpoint>* endpoints,
                 const std::string& address, int port) {
    auto* endpoint = endpoints->Add();
    endpoint->set_address(address);
    endpoint->set_port(port);
}

class MultiplayerTest : public ::testing::Test {
  protected:
    MultiplayerTest() {
        velloro::ClientSettings settings;
        settings.transport = transport;
        client = Client::open(velloro::SessionValues{}, nullptr, settings);
        multiplayer =
            std::make_unique<Multiplayer>(client->channel(), client, velloro::LoopHandle::of(loop));
    }

    // The callback captures the fixture, and storing the shared pointer keeps the connection alive
    // until the test ends.
    Connection::JoinCallback onJoin() {
        return [this](std::shared_ptr<Connection> connection) { joined.push_back(connection); };
    }
    velloro::ErrorCallback onError() {
        return [this](const VelloroError& error) { errors.push_back(error); };
    }

    // The output of a create-and-join that names this room and the stub's endpoint.
    messages::CreateJoinRoomOutput createJoinOutput(const std::string& roomId,
                                                    const RoomServerStub& server) {
        messages::CreateJoinRoomOutput output;
        output.set_room_id(roomId);
        output.set_join_key("jk-1");
        addEndpoint(output.mutable_endpoints(), "127.0.0.1", server.port());
        return output;
    }

    // The order of these members matters: the loop is built from the clock, and multiplayer holds
    // a pointer to the loop. Members are destroyed in reverse, so multiplayer is gone before the
    // loop it points to.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    EventLoop loop{clock};
    std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
    std::shared_ptr<Client> client;
    std::unique_ptr<Multiplayer> multiplayer;
    std::vector<std::shared_ptr<Connection>> joined;
    std::vector<VelloroError> errors;
};

TEST_F(MultiplayerTest, TheServiceRoomJoinCarriesTheTwoTextsAndNothingElse) {
    RoomServerStub server(loop.io());
    multiplayer->createJoinRoom("$service-room$", "MatchClassic", false, {}, {}, onJoin(),
                                onError());
    ASSERT_EQ(transport->posts().size(), 1u);
    const auto& post = transport->posts()[0];
    EXPECT_EQ(post.method(), 27);
    const auto args = post.args<messages::CreateJoinRoomArgs>();
    EXPECT_EQ(args.room_id(), "$service-room$");
    EXPECT_EQ(args.room_type(), "MatchClassic");
    EXPECT_TRUE(args.has_visible());
    EXPECT_FALSE(args.visible());
    EXPECT_EQ(args.room_data_size(), 0);
    EXPECT_EQ(args.join_data_size(), 0);
    EXPECT_TRUE(args.has_is_dev_room());
    EXPECT_FALSE(args.is_dev_room());

    // The connection is named after the room of the answer, not the one asked for.
    transport->answerOutput(0, createJoinOutput("r2", server));
    ASSERT_TRUE(testsupport::waitFor(loop, [&] { return joined.size() == 1; }));
    EXPECT_EQ(joined[0]->roomId(), "r2");
    EXPECT_EQ(server.messagesOf(0).at(0), Message("join", "jk-1"));
    EXPECT_TRUE(errors.empty());
}

TEST_F(MultiplayerTest, ADevelopmentServerMarksRequestsAndTakesTheConnection) {
    RoomServerStub server(loop.io());
    multiplayer->setDevelopmentServer(server.address());
    multiplayer->createJoinRoom("$service-room$", "MatchClassic", false, {}, {}, onJoin(),
                                onError());
    ValueMap criteria;
    criteria.set("mode", "classic");
    multiplayer->listRooms("Play", criteria, 10, 5);
    EXPECT_TRUE(transport->posts()[0].args<messages::CreateJoinRoomArgs>().is_dev_room());
    const auto list = transport->posts()[1].args<messages::ListRoomsArgs>();
    EXPECT_TRUE(list.only_dev_rooms());
    EXPECT_EQ(list.result_limit(), 10);
    EXPECT_EQ(list.result_offset(), 5);
    ASSERT_EQ(list.search_criteria_size(), 1);
    EXPECT_EQ(list.search_criteria(0).value(), "classic");

    messages::CreateJoinRoomOutput output;
    output.set_room_id("r2");
    output.set_join_key("jk-1");
    addEndpoint(output.mutable_endpoints(), "unreachable!", 80);
    transport->answerOutput(0, output);
    ASSERT_TRUE(testsupport::waitFor(loop, [&] { return joined.size() == 1 || !errors.empty(); }));
    EXPECT_EQ(joined.size(), 1u);
    EXPECT_EQ(server.peers().size(), 1u);

    // Cleared, requests are ordinary again.
    multiplayer->setDevelopmentServer("");
    EXPECT_FALSE(multiplayer->developmentServer().has_value());
    multiplayer->joinRoom("r1", {});
    EXPECT_FALSE(transport->posts()[2].args<messages::JoinRoomArgs>().is_dev_room());
}

TEST_F(MultiplayerTest, AJoinKeepsTheRoomAskedForAndSendsItsJoinDataTwice) {
    RoomServerStub server(loop.io());
    ValueMap joinData;
    joinData.set("level", 3);
    multiplayer->joinRoom("r1", joinData, onJoin(), onError());
    const auto& post = transport->posts()[0];
    EXPECT_EQ(post.method(), 24);
    const auto args = post.args<messages::JoinRoomArgs>();
    EXPECT_EQ(args.room_id(), "r1");
    ASSERT_EQ(args.join_data_size(), 1);
    EXPECT_EQ(args.join_data(0).key(), "level");
    EXPECT_EQ(args.join_data(0).value(), "3");

    messages::JoinRoomOutput output;
    output.set_join_key("jk-9");
    addEndpoint(output.mutable_endpoints(), "127.0.0.1", server.port());
    transport->answerOutput(0, output);
    ASSERT_TRUE(testsupport::waitFor(loop, [&] { return joined.size() == 1; }));
    EXPECT_EQ(joined[0]->roomId(), "r1");
    EXPECT_EQ(server.messagesOf(0).at(0), Message("join", "jk-9", "level", "3"));
}

TEST_F(MultiplayerTest, WithoutACallbackTheConnectionStillOpens) {
    RoomServerStub server(loop.io());
    multiplayer->createJoinRoom("r3", "Play", false, {}, {});
    transport->answerOutput(0, createJoinOutput("r3", server));
    ASSERT_TRUE(testsupport::waitFor(
        loop, [&] { return server.peers().size() == 1 && !server.messagesOf(0).empty(); }));
    EXPECT_EQ(server.messagesOf(0)[0], Message("join", "jk-1"));
    const auto alive = Connection::connections();
    EXPECT_TRUE(std::any_of(alive.begin(), alive.end(),
                            [](const auto& connection) { return connection->roomId() == "r3"; }));
}

// An empty text and a text not given are different requests: the first is written as an empty
// field, the second leaves the field out. The four methods run through one table, and each reader
// returns a pair telling whether the id and the type are present and empty.
TEST_F(MultiplayerTest, AnEmptyRoomIdOrTypeIsWrittenAndOneNotGivenIsAbsent) {
    struct Case {
        const char* name;
        std::function<void(const std::optional<std::string>&)> call;
        int method;
        std::function<std::pair<bool, bool>(const FakeTransport::Post&)>
            idAndType;  // whether each is there
        bool withType;
    };
    const auto createArgs = [](const FakeTransport::Post& post) {
        const auto args = post.args<messages::CreateRoomArgs>();
        return std::pair{args.has_room_id() && args.room_id().empty(),
                         args.has_room_type() && args.room_type().empty()};
    };
    // A join has no room type and a listing has no room id, so those readers return a fixed false
    // in that place.
    const auto joinArgs = [](const FakeTransport::Post& post) {
        const auto args = post.args<messages::JoinRoomArgs>();
        return std::pair{args.has_room_id() && args.room_id().empty(), false};
    };
    const auto createJoinArgs = [](const FakeTransport::Post& post) {
        const auto args = post.args<messages::CreateJoinRoomArgs>();
        return std::pair{args.has_room_id() && args.room_id().empty(),
                         args.has_room_type() && args.room_type().empty()};
    };
    const auto listArgs = [](const FakeTransport::Post& post) {
        const auto args = post.args<messages::ListRoomsArgs>();
        return std::pair{false, args.has_room_type() && args.room_type().empty()};
    };
    const Case cases[] = {
        {"createRoom", [&](const auto& text) { multiplayer->createRoom(text, text, true, {}); }, 21,
         createArgs, true},
        {"joinRoom", [&](const auto& text) { multiplayer->joinRoom(text, {}); }, 24, joinArgs,
         false},
        {"createJoinRoom",
         [&](const auto& text) { multiplayer->createJoinRoom(text, text, true, {}, {}); }, 27,
         createJoinArgs, true},
        {"listRooms", [&](const auto& text) { multiplayer->listRooms(text, {}, 0, 0); }, 30,
         listArgs, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one transport, so the posts of this case are found by counting from the
        // number already there.
        const std::size_t first = transport->posts().size();
        c.call(std::string());
        c.call(std::nullopt);
        ASSERT_EQ(transport->posts().size(), first + 2);
        const FakeTransport::Post& given = transport->posts()[first];
        const FakeTransport::Post& left = transport->posts()[first + 1];
        EXPECT_EQ(given.method(), c.method);
        const auto [idGiven, typeGiven] = c.idAndType(given);
        // Method 30 is the listing, the one request here without a room id.
        EXPECT_EQ(idGiven, c.method != 30);
        EXPECT_EQ(typeGiven, c.withType);
        const auto [idLeft, typeLeft] = c.idAndType(left);
        EXPECT_FALSE(idLeft);
        EXPECT_FALSE(typeLeft);
    }
}

// The id left out lets the backend choose one, and the callback receives that id. Room data keeps
// the order in which it was set, and the number 2 is sent as the text "2".
TEST_F(MultiplayerTest, CreatingARoomGivesItsIdAndOpensNothing) {
    ValueMap roomData;
    roomData.set("map", "desert");
    roomData.set("max", 2);
    std::vector<std::string> ids;
    multiplayer->createRoom(std::nullopt, "Play", true, roomData,
                            [&](const std::string& id) { ids.push_back(id); });
    const auto& post = transport->posts()[0];
    EXPECT_EQ(post.method(), 21);
    const auto args = post.args<messages::CreateRoomArgs>();
    EXPECT_FALSE(args.has_room_id());
    EXPECT_TRUE(args.visible());
    ASSERT_EQ(args.room_data_size(), 2);
    EXPECT_EQ(args.room_data(0).key(), "map");
    EXPECT_EQ(args.room_data(1).key(), "max");
    EXPECT_EQ(args.room_data(1).value(), "2");

    // Counted just before the answer, so connections left from elsewhere do not affect the check
    // that creating a room opens none.
    const std::size_t before = Connection::connections().size();
    messages::CreateRoomOutput output;
    output.set_room_id("generated-7");
    transport->answerOutput(0, output);
    EXPECT_EQ(ids, std::vector<std::string>{"generated-7"});
    EXPECT_EQ(Connection::connections().size(), before);
}

// The callback runs once with the whole list, in the order of the answer, and not once per room.
TEST_F(MultiplayerTest, ListedRoomsArriveInOrderOnce) {
    std::vector<std::vector<RoomInfo>> calls;
    multiplayer->listRooms("Play", {}, 0, 0,
                           [&](const std::vector<RoomInfo>& rooms) { calls.push_back(rooms); });
    EXPECT_EQ(transport->posts()[0].method(), 30);
    messages::ListRoomsOutput output;
    auto* first = output.add_rooms();
    first->set_id("a1");
    first->set_room_type("Play");
    first->set_online_users(2);
    // The same key is sent twice, first with "1" and then with "2"; the later entry must win when
    // the pairs become a ValueMap. The second room has no entries and must give an empty map.
    for (const char* value : {"1", "2"}) {
        auto* pair = first->add_room_data();
        pair->set_key("a");
        pair->set_value(value);
    }
    output.add_rooms()->set_id("b2");
    transport->answerOutput(0, output);
    ASSERT_EQ(calls.size(), 1u);
    ASSERT_EQ(calls[0].size(), 2u);
    EXPECT_EQ(calls[0][0].id(), "a1");
    EXPECT_EQ(calls[0][0].onlineUsers(), 2);
    EXPECT_EQ(*calls[0][0].data().get("a").text(), "2");
    EXPECT_EQ(calls[0][1].id(), "b2");
    EXPECT_TRUE(calls[0][1].data().empty());
}

// With an error callback, the refusal arrives there with its code and message. Without one it is
// raised out of the transport's answer, so it cannot be lost in silence.
TEST_F(MultiplayerTest, BackendRefusalsReachTheErrorCallbackOrAreRaised) {
    messages::CreateJoinRoomError refusal;
    refusal.set_error_code(19);
    refusal.set_message("Room is full");
    multiplayer->createJoinRoom("r4", "Play", false, {}, {}, onJoin(), onError());
    transport->answerError(0, refusal);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].code(), 19);
    EXPECT_EQ(errors[0].message(), "Room is full");
    EXPECT_TRUE(joined.empty());

    multiplayer->createJoinRoom("r4", "Play", false, {}, {});
    try {
        // Index 1 is the second request, the one made without callbacks.
        transport->answerError(1, refusal);
        FAIL() << "a refusal without error callback went unnoticed";
    } catch (const VelloroError& error) {
        EXPECT_EQ(error.code(), 19);
    }
}

// An exception from the caller's own callback is first reported to the backend as a post to method
// 50, with the exception's text and a label naming the API call, and is then raised again. Both
// effects are checked, since the report must not swallow the exception.
TEST_F(MultiplayerTest, AThrowingSuccessStepIsReportedUnderItsLabelAndRaised) {
    multiplayer->listRooms("Play", {}, 0, 0, [](const std::vector<RoomInfo>&) {
        throw std::runtime_error("listing failed");
    });
    EXPECT_THROW(transport->answerOutput(0, messages::ListRoomsOutput()), std::runtime_error);
    const auto reports = transport->postsTo(50);
    ASSERT_EQ(reports.size(), 1u);
    const auto report = reports[0]->args<messages::WriteErrorArgs>();
    EXPECT_EQ(report.details(), "listing failed");
    EXPECT_EQ(report.stacktrace(), "In callback handler for Multiplayer.listRooms");
}

// Entries are padded with tabs so that the values line up under "Value" at a tab width of 4:
// "level" has 5 letters and takes 5 tabs to reach column 24. The key of 26 letters is already past
// that column and still gets one tab, which keeps it apart from its value.
TEST(RoomInfoDump, LinesUpTheDataEntries) {
    ValueMap data;
    data.set("level", "7");
    data.set("abcdefghijklmnopqrstuvwxyz", "long");
    const RoomInfo room("r1", "Play", 2, data);
    EXPECT_EQ(room.toString(),
              "[velloro.RoomInfo]\n"
              "id:\t\t\t\tr1\n"
              "roomType:\t\tPlay\n"
              "onlineUsers:\t2\n"
              "initData:\t\tId\t\t\t\t\t\tValue\n"
              "\t\t\t\t-------------------------------------------\n"
              "\t\t\t\tlevel\t\t\t\t\t7\n"
              "\t\t\t\tabcdefghijklmnopqrstuvwxyz\tlong\n");
}

// The older getters return the same data as the new ones and log one line per call.
TEST(RoomInfoDump, TheOlderNamesReadTheSameAndSaySo) {
    struct Capture {
        std::vector<std::string> lines;
        // Static, so that it can be passed as a plain function pointer; the context argument
        // carries the Capture to fill.
        static void collect(platform::runtime::LogLevel, std::string_view line, void* context) {
            static_cast<Capture*>(context)->lines.emplace_back(line);
        }
    } capture;
    platform::runtime::Log::setSink(&Capture::collect, &capture);
    ValueMap data;
    data.set("k", "v");
    const RoomInfo room("r1", "Play", 0, data);
    EXPECT_EQ(room.serverType(), "Play");
    EXPECT_EQ(room.initData(), data);
    // The sink has to be taken away before the test ends, because the log would otherwise keep a
    // pointer to a local object. Only EXPECT checks stand before this line, so a failed one cannot
    // skip it.
    platform::runtime::Log::setSink(nullptr, nullptr);
    EXPECT_EQ(capture.lines,
              (std::vector<std::string>{"serverType is deprecated, please use roomType.",
                                        "initData is deprecated, please use data."}));
}

}  // namespace

namespace {

// Uses the client's own multiplayer() here, since the two must share the development setting:
// handleCallbackError sends no report to method 50 while a development server is set, and does so
// again once it is cleared.
TEST(ClientRoomService, ReportsStopWhileADevelopmentServerIsSetAndJoinsNeedALoop) {
    auto transport = std::make_shared<realtime_test::FakeTransport>();
    velloro::ClientSettings settings;
    settings.transport = transport;
    auto client = velloro::Client::open(velloro::SessionValues{}, nullptr, settings);

    client->multiplayer().setDevelopmentServer("127.0.0.1:8184");
    client->handleCallbackError("Test.callback", std::runtime_error("quiet"));
    EXPECT_TRUE(transport->postsTo(50).empty());
    client->multiplayer().setDevelopmentServer(std::nullopt);
    client->handleCallbackError("Test.callback", std::runtime_error("reported"));
    EXPECT_EQ(transport->postsTo(50).size(), 1u);

    // Made without an event loop, the client can ask for rooms but not connect to one.
    std::vector<velloro::VelloroError> errors;
    // The join callback is left empty, because only the error path is expected to run.
    client->multiplayer().createJoinRoom(
        "r1", "Play", false, {}, {}, {},
        [&](const velloro::VelloroError& error) { errors.push_back(error); });
    // The report above is a post as well, so the room request is found as the latest one instead
    // of by a fixed index.
    const std::size_t call = transport->posts().size() - 1;
    velloro::messages::CreateJoinRoomOutput output;
    output.set_room_id("r1");
    output.set_join_key("k");
    transport->answerOutput(call, output);
    // The error with code 1 comes during answerOutput itself, so no loop has to be run before it
    // can be checked.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].code(), 1);
}

}  // namespace
