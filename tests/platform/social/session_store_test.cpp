/*
 * Saves, reloads and removes login sessions in a folder of the test's own, checking that they are
 * kept per application and survive the store object. It also checks the permissions of the files
 * written and that a store without a folder keeps nothing.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/social/SessionStore.h"

namespace platform::social {
namespace {

namespace fs = std::filesystem;

class SessionStoreTest : public ::testing::Test {
  protected:
    SessionStoreTest() {
        // The process id keeps test processes running side by side apart; the removal clears what
        // an earlier process with the same id left.
        dir_ = fs::temp_directory_path() / ("zor-social-session-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
    }
    ~SessionStoreTest() override {
        // The overload with an error code does not throw on a failed removal, which would end the
        // process from a destructor.
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    fs::path dir_;
};

TEST_F(SessionStoreTest, ASessionOutlivesTheStoreAndStaysWithItsApplication) {
    {
        SessionStore store(dir_);
        EXPECT_FALSE(store.load("app-1"));
        ASSERT_TRUE(store.save("app-1", {"secret-token", {"u-1", "Ann"}}));
    }
    SessionStore reopened(dir_);
    const auto session = reopened.load("app-1");
    ASSERT_TRUE(session);
    EXPECT_EQ(session->accessToken, "secret-token");
    EXPECT_EQ(session->user.id, "u-1");
    EXPECT_EQ(session->user.name, "Ann");
    EXPECT_FALSE(reopened.load("app-2"));

    reopened.remove("app-1");
    // A new store on the same folder shows that the removal reached the disk.
    EXPECT_FALSE(SessionStore(dir_).load("app-1"));
}

TEST_F(SessionStoreTest, TheFileThatHoldsTheTokenIsTheOwnersAlone) {
    SessionStore store(dir_);
    ASSERT_TRUE(store.save("app-1", {"secret-token", {"u-1", "Ann"}}));
    int files = 0;
    for (const auto& entry : fs::directory_iterator(dir_)) {
        if (entry.path().filename().string().starts_with(SessionStore::STORE_NAME)) {
            ++files;
            const fs::perms perms = entry.status().permissions();
            EXPECT_EQ(perms & (fs::perms::group_all | fs::perms::others_all), fs::perms::none)
                << entry.path();
        }
    }
    // Without this, a folder with no matching file would pass the loop unchecked.
    EXPECT_GE(files, 1);
}

TEST_F(SessionStoreTest, WithoutAFolderNothingIsKept) {
    SessionStore store{fs::path()};
    EXPECT_FALSE(store.save("app-1", {"t", {"u", "n"}}));
    EXPECT_FALSE(store.load("app-1"));
}

}  // namespace
}  // namespace platform::social
