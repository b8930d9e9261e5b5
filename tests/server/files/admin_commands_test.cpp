/*
 * Tests addFriends() directly on a storage, without a server or a command line. Each test creates
 * a user, calls the function and reads users and friendships back from the same storage.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "server/admin/AdminCommands.h"
#include "tests/server/TestDatabase.h"

namespace devserver {
namespace {

TEST(AdminCommandsTest, FriendsAddMakesMissingUsersAndBothDirections) {
    SKIP_WITHOUT_TEST_DATABASE();
    Storage storage(testing::testDatabase());
    const std::string existing = storage.social().createUser("Ann", 1).id;
    std::ostringstream out;
    addFriends(storage, "Ann", "Ben", 2, out);
    const auto ben = storage.social().findUserByIdOrName("Ben");
    ASSERT_TRUE(ben.has_value());
    // Two users mean that Ann was found by name and only Ben was created.
    EXPECT_EQ(storage.social().users().size(), 2u);
    ASSERT_EQ(storage.social().friends(existing, "app").size(), 1u);
    EXPECT_EQ(storage.social().friends(existing, "app")[0].user.id, ben->id);
    ASSERT_EQ(storage.social().friends(ben->id, "app").size(), 1u);
    EXPECT_NE(out.str().find(existing), std::string::npos);

    // By id, and again: no duplicate.
    addFriends(storage, ben->id, existing, 3, out);
    EXPECT_EQ(storage.social().friends(existing, "app").size(), 1u);
    EXPECT_EQ(storage.social().users().size(), 2u);
}

TEST(AdminCommandsTest, NobodyIsTheirOwnFriend) {
    SKIP_WITHOUT_TEST_DATABASE();
    Storage storage(testing::testDatabase());
    std::ostringstream out;
    storage.social().createUser("Cat", 1);
    EXPECT_THROW(addFriends(storage, "Cat", "Cat", 2, out), std::invalid_argument);
    // The refusal must come before anything is written, so Cat, the only user, has no friends
    // afterwards.
    EXPECT_TRUE(storage.social().friends(storage.social().users()[0].id, "app").empty());
}

}  // namespace
}  // namespace devserver
