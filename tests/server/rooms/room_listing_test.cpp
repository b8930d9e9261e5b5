/*
 * Fills a running server with rooms that carry bulky data, then reads the listing back page by
 * page, checking the size of the raw answer and that the pages together reach all the rooms.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "bridge/generated/messages/multiplayer.pb.h"
#include "tests/server/SignInHelpers.h"

namespace devserver::testing {
namespace {

namespace messages = velloro::messages;

// A listing is a page of a bounded size, whatever the rooms' data holds: rooms with a lot of
// data come in shorter pages, and the offset leads through all of them.
TEST_F(ServerTest, ARoomListingIsAPageOfBoundedSize) {
    // 80 rooms with 4000 bytes of notes make 320,000 bytes, more than the 307,200 allowed for a
    // page, so one page cannot hold them all.
    constexpr int kUsers = 4;
    constexpr int kRoomsEach = 20;
    for (int user = 0; user < kUsers; ++user) {
        const std::string token =
            call(method::kConnect, connectArgs("lister" + std::to_string(user)))
                .as<messages::ConnectOutput>()
                .token();
        for (int i = 0; i < kRoomsEach; ++i) {
            messages::CreateRoomArgs room;
            room.set_room_id("listed-" + std::to_string(user) + "-" + std::to_string(i));
            room.set_room_type("Lobby");
            room.set_visible(true);
            auto* data = room.add_room_data();
            data->set_key("notes");
            data->set_value(std::string(4000, 'n'));
            ASSERT_TRUE(call(method::kCreateRoom, room, token).success) << user << " " << i;
        }
    }
    const std::string token =
        call(method::kConnect, connectArgs("reader")).as<messages::ConnectOutput>().token();
    std::set<std::string> seen;
    int pages = 0;
    // The cap of ten ends the loop even if the listing never runs out. The empty page that
    // normally ends it is not counted, so pages is the number of pages that held rooms.
    for (int offset = 0; pages < 10; ++pages) {
        messages::ListRoomsArgs args;
        args.set_room_type("Lobby");
        args.set_result_offset(offset);
        const HttpAnswer http =
            postApi(method::kListRooms, velloro::encodeRequestBody(args), token);
        EXPECT_LE(http.body.size(), 300u * 1024) << "page " << pages;
        const auto listed = unframe(http.body).as<messages::ListRoomsOutput>();
        if (listed.rooms_size() == 0) {
            break;
        }
        for (const auto& room : listed.rooms()) {
            seen.insert(room.id());
        }
        // The step is the number of rooms that came: with pages cut short by their size, a fixed
        // step would skip rooms.
        offset += listed.rooms_size();
    }
    EXPECT_GT(pages, 1) << "the rooms' data did not fit one page";
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(kUsers * kRoomsEach));
}

}  // namespace
}  // namespace devserver::testing
