/*
 * Exercises a store of typed JSON records kept on disk: round trips across a reopen, replacing and
 * removing, a file that cannot be read, and a process killed while saving. Each test opens the
 * store in a folder of its own. sampleRecord builds a record from nothing but its counter, so a
 * stored record can be checked whole by rebuilding it from its lvl field.
 */
#include "platform/runtime/KeyValueStore.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <random>

namespace platform::runtime {
namespace {

namespace fs = std::filesystem;

class KeyValueStoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("kvstore-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Only the path is prepared: the folder is left missing, so open has to create it.
        fs::remove_all(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    fs::path folder_;
};

TypedObject sampleRecord(int counter) {
    nlohmann::json value = {{"name", "Player"},
                            {"lvl", counter},
                            {"score", 12.5},
                            {"base", 1.0},
                            {"flags", {true, false}},
                            {"counts", {0, 3, 0}},
                            {"empty", nlohmann::json::array()}};
    return {"eliforproz", value};
}

TEST_F(KeyValueStoreTest, ReadsBackWhatWasWrittenAcrossReopen) {
    {
        auto store = KeyValueStore::open(folder_, "moxarucache");
        ASSERT_TRUE(store);
        EXPECT_FALSE(store->get("save"));
        ASSERT_TRUE(store->put("save", sampleRecord(7)));
        store->flush();
    }
    auto store = KeyValueStore::open(folder_, "moxarucache");
    ASSERT_TRUE(store);
    const auto record = store->get("save");
    ASSERT_TRUE(record);
    // nlohmann::json compares 1 and 1.0 as equal, so a changed number type would only show in the
    // checks below.
    EXPECT_EQ(*record, sampleRecord(7));
    // Reals stay reals and integers stay integers, even when a real holds a whole number.
    EXPECT_TRUE(record->value["base"].is_number_float());
    EXPECT_TRUE(record->value["lvl"].is_number_integer());
}

TEST_F(KeyValueStoreTest, PutReplacesAndRemoveDeletes) {
    auto store = KeyValueStore::open(folder_, "moxarucache");
    ASSERT_TRUE(store->put("save", sampleRecord(1)));
    ASSERT_TRUE(store->put("save", sampleRecord(2)));
    EXPECT_EQ(store->get("save")->value["lvl"], 2);
    ASSERT_TRUE(store->remove("save"));
    EXPECT_FALSE(store->get("save"));
}

TEST_F(KeyValueStoreTest, UnreadableFileIsMovedAsideNotDeleted) {
    fs::create_directories(folder_);
    const std::string garbage(4096, '\x5a');
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before open looks at it.
    std::ofstream(folder_ / "moxarucache.db", std::ios::binary) << garbage;

    auto store = KeyValueStore::open(folder_, "moxarucache");
    ASSERT_TRUE(store);
    EXPECT_FALSE(store->get("save"));
    ASSERT_TRUE(store->movedAside());
    std::ifstream moved(*store->movedAside(), std::ios::binary);
    const std::string kept((std::istreambuf_iterator<char>(moved)), {});
    EXPECT_EQ(kept, garbage);
    EXPECT_TRUE(store->put("save", sampleRecord(1)));
}

// A child process saves in a loop and is killed at an arbitrary moment; the store must then hold a
// complete record at least as new as the last save the child saw succeed.
TEST_F(KeyValueStoreTest, KillDuringSaveLosesNothing) {
    // The fixed seed repeats the number of reports awaited per round; the exact moment of the kill
    // still varies with scheduling.
    std::mt19937 random(1234);
    // Starts at -1 so that the first child begins with counter 0, and carries over because each
    // round continues on the file the last kill left.
    int lastAcknowledged = -1;
    for (int round = 0; round < 6; ++round) {
        int pipeEnds[2];
        ASSERT_EQ(::pipe(pipeEnds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(pipeEnds[0]);
            auto store = KeyValueStore::open(folder_, "moxarucache");
            // A failed open skips the loop and ends in _exit(1). The child leaves through _exit so
            // that it never runs the test framework's code copied from the parent.
            for (int counter = lastAcknowledged + 1; store; ++counter) {
                if (!store->put("save", sampleRecord(counter))) {
                    ::_exit(2);
                }
                // Sent only after put returned true, so a counter read by the parent proves a
                // finished save.
                if (::write(pipeEnds[1], &counter, sizeof counter) != sizeof counter) {
                    ::_exit(3);
                }
            }
            ::_exit(1);
        }
        ::close(pipeEnds[1]);
        // Gives 5 to 44 reports.
        const int acknowledgementsBeforeKill = 5 + static_cast<int>(random() % 40);
        for (int i = 0; i < acknowledgementsBeforeKill; ++i) {
            int counter = 0;
            // If the child exits early, read returns 0 instead of blocking, because the parent has
            // closed its own write end.
            ASSERT_EQ(::read(pipeEnds[0], &counter, sizeof counter),
                      static_cast<ssize_t>(sizeof counter));
            lastAcknowledged = counter;
        }
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        // Reports sent before the kill may still sit in the pipe. With the child gone no writer
        // remains, so read returns 0 once it is drained.
        int counter = 0;
        while (::read(pipeEnds[0], &counter, sizeof counter) == sizeof counter) {
            lastAcknowledged = counter;
        }
        ::close(pipeEnds[0]);

        auto store = KeyValueStore::open(folder_, "moxarucache");
        ASSERT_TRUE(store);
        EXPECT_FALSE(store->movedAside());
        const auto record = store->get("save");
        ASSERT_TRUE(record);
        const int stored = record->value["lvl"].get<int>();
        // The kill may fall between put and write: after report 17 a stored 18 is fine, while 16
        // would be a lost save.
        EXPECT_GE(stored, lastAcknowledged);
        EXPECT_EQ(*record, sampleRecord(stored));
        lastAcknowledged = stored;
    }
}

}  // namespace
}  // namespace platform::runtime
