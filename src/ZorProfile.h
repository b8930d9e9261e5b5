#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "ProfileRecord.h"
#include "platform/runtime/KeyValueStore.h"

namespace zor {

// The player's profile: opens or creates the record at start, saves it after every change, turns
// experience into levels, keeps score and multiplier and unlocks the achievements.
class ZorProfile {
  public:
    static constexpr const char* STORE_NAME = "moxarucache";
    static constexpr const char* KEY = "save";
    static constexpr const char* TYPE_ALIAS = "eliforproz";
    // The player's wish for less motion: a key of its own beside the record, so that the record
    // and its dump and import stay as they are.
    static constexpr const char* REDUCE_MOTION_KEY = "reduceMotion";
    static constexpr const char* REDUCE_MOTION_ALIAS = "boolean";

    // Opens the store in `dataDir` and reads or creates the record (loadData).
    explicit ZorProfile(const std::filesystem::path& dataDir);

    ProfileRecord& data() { return data_; }
    const ProfileRecord& data() const { return data_; }
    // The local store the record lives in, for settings kept under keys of their own beside it;
    // null when the store could not be opened.
    platform::runtime::KeyValueStore* store() { return store_.get(); }

    void loadData();
    // Writes the record; with `inCloud` also asks the online services for the cloud copy.
    void saveData(bool inCloud = false);
    // Adds experience and gains at most one level; true when a level was gained.
    bool addExpAndCheckLvlUp(int valor);
    // The total experience at which level `levelAtual` is left: 2 × level².
    static int expTotalProxLvl(int levelAtual);
    // The fraction of the current level done (above 1 when more than one threshold was passed).
    double percExpAtualToNextLvl() const;
    void reloadBaseScore();
    // Adds one won round's score: level × multiplier, twice that online.
    void updateScore(bool online = false);
    void manageAchiv(int achiv);
    void checkLoginOnFace();
    void setPlayOnAllTips();
    void checkTotalLevel();
    void setMinutesPlay(int minute);
    void setWinsHand(std::string_view hand);
    void setFriendsPlaying(int qtd = 0);
    // Whether the hue stands still and the placeholder hands do not spin; kept at once.
    bool reduceMotion() const { return reduceMotion_; }
    void setReduceMotion(bool on);
    // Whether the current profile asks for less motion (false without one).
    static bool motionReduced();

    // Rounds to `precision` decimals, halves upwards.
    static double setPrecision(double number, int precision);

    // The record a first start writes, for tools that show an empty store.
    static ProfileRecord defaults() { return ProfileRecord{}; }
    // Reads the stored record without opening the game (--dump-profile): nothing when the store
    // holds none.
    static std::optional<ProfileRecord> readStored(const std::filesystem::path& dataDir,
                                                   std::string& error);
    // Replaces the stored record (--import-profile); false with `error` set when it is refused.
    static bool writeStored(const std::filesystem::path& dataDir, const ProfileRecord& record,
                            std::string& error);

    // Told of each achievement as it is unlocked (its index in Fixo::achivs); the root turns it
    // into the achievement's sound and alert. The profile itself shows and plays nothing.
    using AchievementReport = std::function<void(int achiv)>;
    void setAchievementReport(AchievementReport report) { achievementReport_ = std::move(report); }

  private:
    void unlockIfMissing(int achiv, bool condition);

    std::unique_ptr<platform::runtime::KeyValueStore> store_;
    ProfileRecord data_;
    bool reduceMotion_ = false;
    AchievementReport achievementReport_;
};

}  // namespace zor
