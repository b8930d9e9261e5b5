/*
 * Drives the room registry directly, with in-memory players and a clock that moves when a test
 * advances it, so lifetimes of minutes take no real time. A player's way in is the order most
 * tests follow: a room is created, a join key is issued for it, the key is redeemed for a ticket,
 * and the ticket is used to enter. Creating and issuing return a pair of the value and the
 * refusal, entering returns the refusal alone. The tests cover when rooms go, how listings filter,
 * which types are refused and how limits are counted and given back.
 */
#include "server/rooms/RoomRegistry.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/RoomTypes.h"
#include "platform/runtime/Clock.h"
#include "server/rooms/RoomTypeTable.h"

namespace {

using devserver::RoomRegistry;

class QuietPlayer final : public devserver::RoomPlayer {
  public:
    std::uint64_t connectionId() const override { return 1; }
    const std::string& userId() const override { return user_; }
    void send(const velloro::Message& message) override { sent.push_back(message); }
    void closeAfterSending() override {}
    std::vector<velloro::Message> sent;

  private:
    std::string user_ = "u1";
};

class RoomRegistryTest : public ::testing::Test {
  protected:
    std::string create(const std::string& id, bool visible = true, RoomRegistry::Data data = {}) {
        auto [created, refused] = registry.createRoom(id, "Lobby", visible, data, false);
        // The message is read when the check fails, and then there is a refusal to read it from;
        // on success the streamed part is not evaluated.
        EXPECT_FALSE(refused) << refused->message;
        return created.value_or("");
    }

    // Declared before the registry, which is constructed from it; members are initialised in the
    // order of their declaration.
    platform::runtime::ManualClock clock;
    RoomRegistry registry{clock};
};

TEST_F(RoomRegistryTest, ARoomNobodyJoinedGoesOnceItsLastKeyHasExpired) {
    create("idle");
    create("awaited");
    // The key is issued at 9.5 minutes and the next step leads to 10.25. By then both rooms are
    // equally old, but the key of "awaited" is just 0.75 minutes old, so the key alone makes the
    // difference.
    clock.advance(9.5 * 60000.0);
    ASSERT_TRUE(registry.issueJoinKey("awaited", "u1", {}).first);
    clock.advance(0.75 * 60000.0);
    // With this one, three rooms have been created, so a count of two means that one has gone.
    create("trigger");
    // "idle" is past its lifetime; "awaited" still has a key that holds.
    EXPECT_EQ(registry.roomCount(), 2u);
    EXPECT_TRUE(registry.issueJoinKey("awaited", "u1", {}).first);
    EXPECT_EQ(registry.issueJoinKey("idle", "u1", {}).second->code,
              devserver::ErrorCode::UnknownRoom);

    // A room that was joined stays while it has players and goes with the last one.
    QuietPlayer player;
    const auto key = registry.issueJoinKey("trigger", "u1", {}).first;
    const auto ticket = registry.redeemJoinKey(*key);
    ASSERT_TRUE(ticket);
    EXPECT_FALSE(registry.redeemJoinKey(*key)) << "a key serves once";
    bool accepted = false;
    // No refusal means the player is in. The callback has run by the time enter returns, as the
    // next check needs.
    EXPECT_FALSE(registry.enter(*ticket, player, [&] { accepted = true; }));
    EXPECT_TRUE(accepted);
    // An hour is far beyond the 10.25 minutes after which "idle" was gone, so it is the player
    // inside that keeps this room.
    clock.advance(60 * 60000.0);
    create("later");
    EXPECT_EQ(registry.playersIn("trigger"), 1u);
    registry.leave("trigger", player);
    // The room itself is gone by now, as the next check shows: asking for the players of an
    // unknown room gives 0 and is no error.
    EXPECT_EQ(registry.playersIn("trigger"), 0u);
    EXPECT_EQ(registry.issueJoinKey("trigger", "u1", {}).second->code,
              devserver::ErrorCode::UnknownRoom);
}

TEST_F(RoomRegistryTest, ListingFiltersThenPages) {
    for (int i = 0; i < 5; ++i) {
        create("r" + std::to_string(i), true, {{"mode", i % 2 == 0 ? "even" : "odd"}});
    }
    // Matches the filter on its data, so its absence from the results below is due to its not
    // being visible.
    create("hidden", false, {{"mode", "even"}});
    const auto ids = [&](int limit, int offset) {
        std::vector<std::string> found;
        for (const auto& room :
             registry.listRooms("Lobby", {{"mode", "even"}}, limit, offset, false)) {
            found.push_back(room.id);
        }
        return found;
    };
    // A limit of 0 sets no limit: all three matches come.
    EXPECT_EQ(ids(0, 0), (std::vector<std::string>{"r0", "r2", "r4"}));
    // The offset counts matches, not rooms: skipping one of r0, r2, r4 leads to r2, where skipping
    // one of all the rooms would lead to r1.
    EXPECT_EQ(ids(1, 1), (std::vector<std::string>{"r2"}));
    // An offset equal to the number of matches is past the end and gives an empty page.
    EXPECT_EQ(ids(5, 3), (std::vector<std::string>{}));
    EXPECT_TRUE(registry.listRooms("Other", {}, 0, 0, false).empty());
    EXPECT_TRUE(registry.listRooms("Lobby", {}, 0, 0, true).empty());
}

}  // namespace

namespace {

using devserver::ErrorCode;
using devserver::RoomServiceLimits;

TEST(RoomRegistryIds, TheServiceRoomAndRoomTypesCannotBeTakenOver) {
    platform::runtime::ManualClock clock;
    RoomRegistry registry{clock};
    const std::string service(velloro::rooms::kServiceRoomId);
    struct Case {
        const char* what;
        std::function<RoomRegistry::Result<std::string>()> ask;
        std::optional<ErrorCode> refused;
    };
    // The cases share one registry and build on each other, so their order matters. The relay
    // request for the service room is refused as an unknown type while no such room exists; once
    // the third case has made the room, the same request finds it and is refused because the room
    // is of another type.
    const std::vector<Case> cases = {
        {"the service room as a relay room",
         [&] { return registry.createOrFindRoom(service, "Relay", false, {}, false, "mallory"); },
         ErrorCode::UnknownRoomType},
        {"the service room made without a join",
         [&] { return registry.createRoom(service, "Play", false, {}, false, "mallory"); },
         ErrorCode::UnknownRoomType},
        {"the service room of its own type",
         [&] {
             return registry.createOrFindRoom(service, "MatchClassic", false, {}, false, "ana");
         },
         std::nullopt},
        {"the service room found again",
         [&] {
             return registry.createOrFindRoom(service, "MatchClassic", false, {}, false, "bia");
         },
         std::nullopt},
        {"the service room found as another type",
         [&] { return registry.createOrFindRoom(service, "Relay", false, {}, false, "mallory"); },
         ErrorCode::RoomAlreadyExists},
        {"a room made as one type",
         [&] { return registry.createOrFindRoom("r1", "Play", false, {}, false, "ana"); },
         std::nullopt},
        {"joined as another type",
         [&] { return registry.createOrFindRoom("r1", "Relay", false, {}, false, "mallory"); },
         ErrorCode::RoomAlreadyExists},
    };
    for (const Case& c : cases) {
        const auto [id, refused] = c.ask();
        if (c.refused) {
            ASSERT_TRUE(refused) << c.what;
            EXPECT_EQ(refused->code, *c.refused) << c.what;
        } else {
            EXPECT_FALSE(refused) << c.what << ": " << refused->message;
        }
    }
}

TEST(RoomRegistryLimits, OneUserCannotUseUpTheRoomsOrTheJoinKeys) {
    platform::runtime::ManualClock clock;
    RoomServiceLimits limits;
    limits.maxRoomsPerUser = 3;
    limits.maxPendingKeysPerUser = 2;
    RoomRegistry registry{clock, limits};
    // An empty id can be given again and again without clashing with the rooms made before.
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(registry.createRoom("", "Relay", true, {}, false, "mallory").second);
    }
    const auto tooMany = registry.createRoom("", "Relay", true, {}, false, "mallory").second;
    ASSERT_TRUE(tooMany);
    EXPECT_EQ(tooMany->code, ErrorCode::NoServersAvailable);
    const auto [room, refused] = registry.createRoom("open", "Relay", true, {}, false, "ana");
    ASSERT_FALSE(refused) << "another user still makes rooms";

    // Kept to be redeemed further down. With the next key the user has two pending, the limit set
    // above, so the third is refused.
    const auto first = registry.issueJoinKey("open", "mallory", {}).first;
    EXPECT_TRUE(registry.issueJoinKey("open", "mallory", {}).first);
    const auto keyRefused = registry.issueJoinKey("open", "mallory", {}).second;
    ASSERT_TRUE(keyRefused);
    EXPECT_EQ(keyRefused->code, ErrorCode::NoServersAvailable);
    EXPECT_TRUE(registry.issueJoinKey("open", "ana", {}).first) << "another user still joins";
    // Redeeming takes the pending keys from two to one, which leaves room for one more.
    ASSERT_TRUE(registry.redeemJoinKey(first.value()));
    EXPECT_TRUE(registry.issueJoinKey("open", "mallory", {}).first) << "a used key is given back";

    // Rooms and keys that expire are given back too.
    clock.advance(limits.unjoinedRoomLifetimeMs + limits.joinKeyLifetimeMs + 1);
    // The three earlier rooms filled this user's limit, so a success here shows that expired rooms
    // no longer count. The wait was both lifetimes and one millisecond, long enough for a room and
    // then a key issued at its very end.
    EXPECT_FALSE(registry.createRoom("", "Relay", true, {}, false, "mallory").second);
    EXPECT_TRUE(registry.issueJoinKey("open", "mallory", {}).second)
        << "the room open went with its keys";
}

// A join key waits with its join data until it is used or expires: the data is bounded as a
// room's own data is, so that keys cannot hold a lot of memory each.
TEST(RoomRegistryLimits, JoinDataIsBoundedAsRoomDataIs) {
    platform::runtime::ManualClock clock;
    RoomRegistry registry{clock};
    ASSERT_FALSE(registry.createRoom("open", "Relay", true, {}, false, "ana").second);
    // The registry above was given no limits, so its bounds are read from a default object.
    const RoomServiceLimits limits;
    RoomRegistry::Data manyEntries;
    // The loop runs up to and including the limit, which makes one entry too many.
    for (std::size_t i = 0; i <= limits.maxRoomDataEntries; ++i) {
        manyEntries.emplace_back("k" + std::to_string(i), "v");
    }
    // The key's bytes count along with the value's: "k" and limit - 1 bytes make exactly the limit
    // and pass, while "k" and limit bytes are one over.
    const struct {
        const char* what;
        RoomRegistry::Data data;
        bool refused;
    } cases[] = {
        {"at the byte limit", {{"k", std::string(limits.maxRoomDataBytes - 1, 'v')}}, false},
        {"one byte over", {{"k", std::string(limits.maxRoomDataBytes, 'v')}}, true},
        {"a megabyte", {{"k", std::string(1024 * 1024, 'v')}}, true},
        {"too many entries", manyEntries, true},
    };
    for (const auto& c : cases) {
        const auto [key, refused] = registry.issueJoinKey("open", "ana", c.data);
        EXPECT_EQ(refused.has_value(), c.refused) << c.what;
        if (refused) {
            EXPECT_EQ(refused->code, ErrorCode::ArgumentOutOfRange) << c.what;
        }
        if (key) {
            // Redeemed at once, so that no key stays pending and counts against the user in a
            // later case.
            ASSERT_TRUE(registry.redeemJoinKey(*key)) << c.what;
        }
    }
}

// Accounts cost nothing to make, so the rooms are also counted by the address they are made
// from: many accounts on one address take no more than the address's share.
TEST(RoomRegistryLimits, ManyAccountsOnOneAddressMakeNoMoreThanItsShare) {
    platform::runtime::ManualClock clock;
    RoomServiceLimits limits;
    limits.maxRoomsPerUser = 2;
    limits.maxRoomsPerAddress = 5;
    RoomRegistry registry{clock, limits};
    int made = 0;
    // Ten accounts ask for two rooms each, which is within each account's own limit, so a refusal
    // can come from the address alone. The first two accounts get two rooms each, the third gets
    // one, and the other 15 requests are refused.
    for (int account = 0; account < 10; ++account) {
        for (int room = 0; room < 2; ++room) {
            const auto [id, refused] = registry.createRoom(
                "", "Relay", true, {}, false, "free" + std::to_string(account), "203.0.113.9");
            if (id) {
                ++made;
            } else {
                EXPECT_EQ(refused->code, ErrorCode::NoServersAvailable);
            }
        }
    }
    EXPECT_EQ(made, 5);
    EXPECT_FALSE(registry.createRoom("", "Relay", true, {}, false, "ana", "198.51.100.1").second)
        << "another address still makes rooms";
    // This account has made no room yet, so the refusal comes from its address, which is still at
    // its limit.
    EXPECT_TRUE(
        registry.createOrFindRoom("joined", "Relay", true, {}, false, "free11", "203.0.113.9")
            .second)
        << "a create-and-join counts the same";

    // Rooms that go give their place back.
    clock.advance(limits.unjoinedRoomLifetimeMs + limits.joinKeyLifetimeMs + 1);
    EXPECT_FALSE(registry.createRoom("", "Relay", true, {}, false, "free12", "203.0.113.9").second);
}

// Every type of the table, and a type that no row names, holds as many players as its row says:
// the last seat is taken, and one more is refused both at its entry and at its key.
TEST(RoomRegistryLimits, EachRoomTypeHoldsItsCapacityAndNoMore) {
    // Carries the user id of its ticket, so that the players entering one room are different
    // users.
    class Seat final : public devserver::RoomPlayer {
      public:
        explicit Seat(std::string userId) : userId_(std::move(userId)) {}
        std::uint64_t connectionId() const override { return 1; }
        const std::string& userId() const override { return userId_; }
        void send(const velloro::Message&) override {}
        void closeAfterSending() override {}

      private:
        std::string userId_;
    };
    std::vector<std::string> types;
    for (const devserver::RoomType& type : devserver::roomTypes()) {
        types.emplace_back(type.name);
    }
    // roomTypeOf answers for this name as well, so its capacity is read in the same way as for the
    // types of the table.
    types.emplace_back("Lobby");
    for (const std::string& type : types) {
        // A new registry for each type lets the room id "r" be used again and starts the counts of
        // rooms and keys from zero.
        platform::runtime::ManualClock clock;
        RoomRegistry registry{clock};
        ASSERT_FALSE(registry.createRoom("r", type, false, {}, false, "ana").second) << type;
        const std::size_t capacity = devserver::roomTypeOf(type).capacity;
        std::vector<devserver::JoinTicket> tickets;
        // One ticket more than there are seats, all drawn before anyone enters: a key is refused
        // once the room is full, so the extra ticket could not be had later. With a capacity of 4,
        // p0 to p4 get tickets, p0 to p3 enter and p4 is refused.
        for (std::size_t i = 0; i <= capacity; ++i) {
            const std::string userId = std::string("p").append(std::to_string(i));
            const auto key = registry.issueJoinKey("r", userId, {}).first;
            ASSERT_TRUE(key) << type << ", key " << i;
            tickets.push_back(*registry.redeemJoinKey(*key));
        }
        // The registry is handed references to the seats. Holding them by pointer keeps each seat
        // at its address while the vector grows.
        std::vector<std::unique_ptr<Seat>> seats;
        for (const devserver::JoinTicket& ticket : tickets) {
            // Added before entering, so seats.size() includes the player now at the door: at
            // exactly the capacity the entry must still succeed.
            seats.push_back(std::make_unique<Seat>(ticket.userId));
            const auto refused = registry.enter(ticket, *seats.back(), {});
            if (seats.size() <= capacity) {
                ASSERT_FALSE(refused) << type << ", seat " << seats.size();
            } else {
                ASSERT_TRUE(refused) << type << ", one seat more";
                EXPECT_EQ(refused->code, ErrorCode::RoomIsFull) << type;
            }
        }
        EXPECT_EQ(registry.playersIn("r"), capacity) << type;
        // The extra player was refused at entry with a ticket drawn earlier; this one asks when
        // the seats are already taken and does not even get a key.
        const auto refused = registry.issueJoinKey("r", "late", {}).second;
        ASSERT_TRUE(refused) << type;
        EXPECT_EQ(refused->code, ErrorCode::RoomIsFull) << type;
    }
}

TEST(RoomRegistryLimits, TheGlobalLimitGrowsWithTheMachine) {
    EXPECT_GE(devserver::roomLimitOfThisMachine(), 10000u);
    // The default limit is worked out from the machine, so the test compares it with the
    // function's result and, above, with a lower bound, not with a fixed number.
    EXPECT_EQ(RoomServiceLimits().maxRooms, devserver::roomLimitOfThisMachine());
}

}  // namespace
