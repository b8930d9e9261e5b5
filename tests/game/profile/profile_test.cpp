/*
 * Exercises a player profile and its JSON record against a real key-value store in a temporary
 * directory. The tests drive a profile through its setters, then check the record in memory, the
 * copy on disk, or the alert that the installed services show. Persistence is checked by opening
 * the same directory again, sometimes after writing raw or damaged content there first. The last
 * test forks a process that keeps saving and kills it, to see that finished saves survive.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "ProfileRecord.h"
#include "ZorAlert.h"
#include "ZorProfile.h"
#include "ZorRoot.h"
#include "platform/display/AssetManager.h"
#include "platform/runtime/KeyValueStore.h"
#include "platform/runtime/SilentAudio.h"

namespace zor {
namespace {

using platform::display::AssetManager;
using platform::runtime::KeyValueStore;
using platform::runtime::SilentAudio;
using platform::runtime::TypedObject;

// Gives each test an empty store directory and freshly installed services. The root's services are
// shared state, so they are installed in the constructor and reset in the destructor; otherwise
// one test's alert would still be there for the next.
class ProfileTest : public ::testing::Test {
  protected:
    ProfileTest() {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        // Process id plus test name keeps test binaries running side by side out of each other's
        // stores.
        dir_ = std::filesystem::temp_directory_path() /
               (std::string("zor-profile-") + std::to_string(::getpid()) + "-" + test->name());
        // A directory left by an earlier run with the same process id would make a "new" profile
        // load old data.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        auto assets = std::make_shared<AssetManager>(1.0f, audio_, nullptr);
        alert_ = std::make_shared<ZorAlert>();
        ZorRoot::installServices(assets, nullptr, nullptr, nullptr, alert_);
    }
    ~ProfileTest() override {
        ZorRoot::resetServices();
        std::error_code ignored;
        // The error_code overload reports failure without throwing, which matters in a destructor.
        std::filesystem::remove_all(dir_, ignored);
    }

    // Writes a record to the store as an earlier run would have.
    void store(const ProfileRecord& record) {
        auto kv = KeyValueStore::open(dir_, ZorProfile::STORE_NAME);
        kv->put(ZorProfile::KEY, TypedObject{ZorProfile::TYPE_ALIAS, record.toJson()});
    }
    // Opens a second profile on the same directory, so the result comes from disk and not from the
    // memory of the profile under test. It is returned by value because the temporary profile is
    // gone when the call ends.
    ProfileRecord reread() { return ZorProfile(dir_).data(); }

    std::filesystem::path dir_;
    // Initialised before the constructor body, which passes it to the asset manager; kept as a
    // member so a test can count the effects played.
    std::shared_ptr<SilentAudio> audio_ = std::make_shared<SilentAudio>();
    std::shared_ptr<ZorAlert> alert_;
};

TEST_F(ProfileTest, ANewProfileHasTheDefaultsAndIsStoredAtOnce) {
    ZorProfile profile(dir_);
    const ProfileRecord& d = profile.data();
    EXPECT_EQ(d.lvl, 1);
    EXPECT_EQ(d.exp, 0);
    EXPECT_DOUBLE_EQ(d.base, 1);
    EXPECT_DOUBLE_EQ(d.score, 0);
    EXPECT_EQ(d.currentTema, 1);
    EXPECT_EQ(d.username, ProfileRecord::NO_USERNAME);
    EXPECT_EQ(d.temasLiberados,
              (std::vector<bool>{true, false, false, false, false, false, false, false}));
    std::string error;
    ASSERT_TRUE(ZorProfile::readStored(dir_, error).has_value()) << error;
}

TEST_F(ProfileTest, ThreeWinsInARowScoreTheLevelBeforeTheRound) {
    ZorProfile profile(dir_);
    struct Expected {
        double score;
        int exp;
        int lvl;
        double fraction;
    };
    // The gains are 1, 2 and 3, so exp runs 1, 3, 6. Level 2 starts at 2 exp and spans 6, hence (3
    // - 2) / 6 and (6 - 2) / 6. Round two scores 1, as the level is still 1 when updateScore runs;
    // round three scores 2, taking the total to 4.
    const Expected rounds[] = {{1, 1, 1, 0.5}, {2, 3, 2, 1.0 / 6}, {4, 6, 2, 4.0 / 6}};
    int gain = 1;
    for (const Expected& e : rounds) {
        profile.setWinsHand("100");
        profile.updateScore();
        profile.addExpAndCheckLvlUp(gain++);
        EXPECT_DOUBLE_EQ(profile.data().score, e.score);
        EXPECT_EQ(profile.data().exp, e.exp);
        EXPECT_EQ(profile.data().lvl, e.lvl);
        EXPECT_NEAR(profile.percExpAtualToNextLvl(), e.fraction, 1e-9);
    }
    EXPECT_EQ(profile.data().winsRock, 3);
    // No explicit save comes before this, so the setters themselves must have written the record.
    EXPECT_EQ(reread(), profile.data());
}

TEST_F(ProfileTest, OneLevelPerCallAndLevelFiveUnlocksWithItsMessage) {
    ZorProfile profile(dir_);
    ZorRoot::wireProfile(profile);
    EXPECT_TRUE(profile.addExpAndCheckLvlUp(40));
    EXPECT_EQ(profile.data().lvl, 2);
    // The fraction is not capped at 1: with 40 exp at level 2 it is (40 - 2) / 6, about 6.33.
    EXPECT_NEAR(profile.percExpAtualToNextLvl(), 38.0 / 6, 1e-9);

    // Adding 0 exp still checks for a level-up, so three more calls climb from 2 to 5 on the 40
    // exp already held. The loop ends only because 40 is enough for level 5.
    while (profile.data().lvl < 5) {
        profile.addExpAndCheckLvlUp(0);
    }
    EXPECT_TRUE(profile.data().achivsConq[1]);
    EXPECT_DOUBLE_EQ(profile.data().base, 1.1);
    EXPECT_TRUE(alert_->isShown());
    EXPECT_EQ(alert_->lblMessage().text(), "new achievement!\n\nyour multiplier increased by 0.1");
    ASSERT_NE(alert_->imgIcone(), nullptr);
    EXPECT_EQ(audio_->playedEffects(), 0);  // no "transition" in an empty asset manager: silence
}

TEST_F(ProfileTest, TriggersUnlockOnceAtTheirThresholds) {
    ZorProfile profile(dir_);
    ZorRoot::wireProfile(profile);
    for (int i = 0; i < 74; ++i) {
        profile.setWinsHand("104");
    }
    EXPECT_FALSE(profile.data().achivsConq[8]);
    profile.setWinsHand("104");
    EXPECT_TRUE(profile.data().achivsConq[8]);
    profile.setWinsHand("105");  // not a hand: counts nothing
    EXPECT_EQ(profile.data().winsSpock, 75);

    // Minutes accumulate across calls: 1, then 60, then 3599, then 3600. The totals 1, 60 and 3600
    // unlock slots 9, 10 and 11, and 3599 shows that the last limit is exact.
    profile.setMinutesPlay(1);
    EXPECT_TRUE(profile.data().achivsConq[9]);
    profile.setMinutesPlay(59);
    EXPECT_TRUE(profile.data().achivsConq[10]);
    EXPECT_TRUE(profile.data().temasLiberados[4]);
    EXPECT_EQ(alert_->lblMessage().text(), "new achievement!\n\nyour multiplier increased by 0");
    profile.setMinutesPlay(3600 - 61);
    EXPECT_FALSE(profile.data().achivsConq[11]);
    profile.setMinutesPlay(1);
    EXPECT_TRUE(profile.data().achivsConq[11]);

    // One jump to 30 passes three thresholds, and all three unlock in the same call.
    profile.setFriendsPlaying(30);
    EXPECT_TRUE(profile.data().achivsConq[14]);
    EXPECT_TRUE(profile.data().achivsConq[15]);
    EXPECT_TRUE(profile.data().achivsConq[16]);
    EXPECT_EQ(profile.data().totalFriends, 30);
    EXPECT_EQ(alert_->numChildren(), 5);  // shade, backing, text, button, one icon: the last stays
    alert_->pressButton();
    EXPECT_EQ(alert_->imgIcone(), nullptr);
}

TEST_F(ProfileTest, AnUnlockIsReportedAndTheProfileAloneShowsNothing) {
    ZorProfile profile(dir_);
    std::vector<int> reported;
    profile.setAchievementReport([&](int achiv) {
        // Reported before the multiplier is worked out again, with the record already unlocked.
        EXPECT_TRUE(profile.data().achivsConq[achiv]);
        EXPECT_DOUBLE_EQ(profile.data().base, 1);
        reported.push_back(achiv);
    });
    profile.setMinutesPlay(1);
    // The second minute leaves slot 9 unlocked already, so it must not be reported again.
    profile.setMinutesPlay(1);
    EXPECT_EQ(reported, std::vector<int>{9});
    EXPECT_FALSE(alert_->isShown());

    // An empty callback must be tolerated. The total is now 2 + 58 = 60 minutes, so slot 10
    // unlocks with nobody to tell.
    profile.setAchievementReport({});
    profile.setMinutesPlay(58);
    EXPECT_TRUE(profile.data().achivsConq[10]);
    EXPECT_FALSE(alert_->isShown());
}

TEST_F(ProfileTest, AStoredRecordOpensWithTheMultiplierOfItsAchievements) {
    ProfileRecord record;
    record.achivsConq[0] = true;
    record.achivsConq[13] = true;
    // Deliberately at odds with the flags: opening works the multiplier out from the achievements,
    // giving 1.3, and ignores the stored 7.
    record.base = 7;
    record.name = "Ana";
    store(record);
    ZorProfile profile(dir_);
    EXPECT_DOUBLE_EQ(profile.data().base, 1.3);
    EXPECT_EQ(profile.data().name, "Ana");
}

TEST_F(ProfileTest, AnUnreadableStoreIsMovedAsideAndANewProfileStarts) {
    { std::ofstream(dir_ / "moxarucache.db") << "this is not a database at all"; }
    ZorProfile profile(dir_);
    EXPECT_EQ(profile.data(), ProfileRecord{});
    bool kept = false;
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
        // Any file name containing "unreadable" will do; the exact name is not fixed here.
        kept |= entry.path().filename().string().find("unreadable") != std::string::npos;
    }
    EXPECT_TRUE(kept);
}

TEST_F(ProfileTest, AReadableStoredRecordIsUsedAsItIsAndKeepsItsOtherFields) {
    ProfileRecord named;
    named.name = "Ana";
    named.lvl = 4;
    struct Case {
        const char* name;
        std::function<void(nlohmann::json&)> change;
        std::function<void(const ProfileRecord&)> check;
    };
    const Case cases[] = {
        {"a field this version does not know",
         [](nlohmann::json& j) {
             j["pets"] = {{"cat", 2}};
         },
         [](const ProfileRecord& d) { EXPECT_EQ(d.lvl, 4); }},
        {"a whole number stored as a real", [](nlohmann::json& j) { j["lvl"] = 3.0; },
         [](const ProfileRecord& d) { EXPECT_EQ(d.lvl, 3); }},
        {"lists of other lengths",
         [](nlohmann::json& j) {
             // Forty flags must end up as ACHIEVEMENT_SLOTS flags with slot 13 kept, while the
             // two-entry list below is filled up with false to eight.
             j["achivsConq"] = nlohmann::json::array();
             for (int i = 0; i < 40; ++i) {
                 j["achivsConq"].push_back(i == 0 || i == 13);
             }
             j["temasLiberados"] = {true, true};
         },
         [](const ProfileRecord& d) {
             EXPECT_EQ(d.achivsConq.size(), ProfileRecord::ACHIEVEMENT_SLOTS);
             EXPECT_TRUE(d.achivsConq[13]);
             EXPECT_DOUBLE_EQ(d.base, 1.3);  // the held achievement counts
             EXPECT_EQ(d.temasLiberados,
                       (std::vector<bool>{true, true, false, false, false, false, false, false}));
         }},
        {"a field missing", [](nlohmann::json& j) { j.erase("winsRock"); },
         [](const ProfileRecord& d) { EXPECT_EQ(d.winsRock, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        nlohmann::json json = named.toJson();
        c.change(json);
        {
            // The scope releases the store before the profile opens the same directory. Each case
            // overwrites the same key, so no case sees the previous one's record.
            auto kv = KeyValueStore::open(dir_, ZorProfile::STORE_NAME);
            kv->put(ZorProfile::KEY, TypedObject{ZorProfile::TYPE_ALIAS, json});
        }
        {
            ZorProfile profile(dir_);
            EXPECT_EQ(profile.data().name, "Ana") << "the stored record was set aside";
            c.check(profile.data());
            // Saves explicitly so that the raw read below sees what the profile writes back, not
            // just the JSON put there above.
            profile.saveData();
        }
        const auto stored = KeyValueStore::open(dir_, ZorProfile::STORE_NAME)->get(ZorProfile::KEY);
        ASSERT_TRUE(stored);
        if (json.contains("pets")) {
            EXPECT_EQ(stored->value["pets"], json["pets"]) << "an unknown field survives a save";
        }
        EXPECT_EQ(stored->value["name"], "Ana");
    }
}

// Parsing a record directly is strict: a missing or mistyped field fails the whole parse, whereas
// opening a profile accepts a record without winsRock.
TEST(ProfileRecordJson, RoundTripsAndRefusesBadFieldsByName) {
    ProfileRecord record;
    record.score = 123.5;
    record.playTemas[2] = 4;
    std::string error;
    auto back = ProfileRecord::fromJson(record.toJson(), error);
    ASSERT_TRUE(back.has_value()) << error;
    EXPECT_EQ(*back, record);

    struct Case {
        const char* field;
        nlohmann::json value;  // null removes the field
    };
    // The two lists fail for different reasons: the first holds a boolean but is too short, the
    // second has the right length but holds numbers.
    const Case cases[] = {
        {"lvl", nullptr},
        {"lvl", "three"},
        {"name", 5},
        {"achivsConq", nlohmann::json::array({true})},
        {"temasLiberados", nlohmann::json::array({1, 2, 3, 4, 5, 6, 7, 8})},
    };
    for (const Case& c : cases) {
        nlohmann::json json = record.toJson();
        if (c.value.is_null()) {
            json.erase(c.field);
        } else {
            json[c.field] = c.value;
        }
        // Cleared so that a message from the previous case cannot satisfy the search for the field
        // name.
        error.clear();
        EXPECT_FALSE(ProfileRecord::fromJson(json, error).has_value()) << c.field;
        EXPECT_NE(error.find(c.field), std::string::npos) << error;
    }
}

TEST_F(ProfileTest, AKillDuringASaveLosesNothing) {
    // Creates the store up front. The temporary profile is destroyed before the fork, so the child
    // opens its own and inherits no open one.
    ZorProfile(dir_).data();
    for (int round = 0; round < 5; ++round) {
        int saves[2];
        ASSERT_EQ(pipe(saves), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(saves[0]);
            ZorRoot::resetServices();
            ZorProfile profile(dir_);
            // Only the kill ends this loop. The child must never return into the test, where the
            // fixture's destructor would delete the directory the parent still uses.
            for (;;) {
                profile.addExpAndCheckLvlUp(1);
                // Sent after the call that saves has returned, so each byte the parent reads
                // stands for one finished save.
                const char done = 1;
                (void)!write(saves[1], &done, 1);
            }
        }
        // With the parent's write end closed, a child that dies early makes read return 0 and the
        // assertion fail, instead of blocking forever.
        close(saves[1]);
        // Let the child finish a number of saves that differs per round, then kill it in the
        // middle of the next ones.
        for (int i = 0; i < 3 + round * 5; ++i) {
            char done;
            ASSERT_EQ(read(saves[0], &done, 1), 1);
        }
        kill(child, SIGKILL);
        int status = 0;
        // Waits until the child is really gone, so nothing else is writing when the store is read.
        waitpid(child, &status, 0);
        close(saves[0]);
        std::string error;
        // Read without opening a profile, which would move an unreadable store aside and start
        // afresh, hiding the loss.
        auto stored = ZorProfile::readStored(dir_, error);
        ASSERT_TRUE(stored.has_value()) << "round " << round << ": " << error;
        // Each save adds 1 exp, so the bytes read (3, 8, 13, 18, 23) are a lower bound. The child
        // may have saved more before the kill, and exp carries over between rounds.
        EXPECT_GE(stored->exp, 3 + round * 5);
    }
}

}  // namespace
}  // namespace zor
