/*
 * Keeps the player's record in memory as `data_` and writes it to the local store as it changes.
 * The game's events arrive through the set, check and add methods, which update counters and test
 * achievement conditions through unlockIfMissing(). A newly met condition goes on to
 * manageAchiv(), which sets the flags, reports the achievement and has reloadBaseScore() work out
 * the multiplier again and save. When the store could not be opened, all this still works, but
 * only in memory. The static readStored() and writeStored() reach the record without a profile
 * object.
 */
#include "ZorProfile.h"

#include <chrono>
#include <cmath>
#include <sstream>

#include "ZorConnPF.h"
#include "ZorRoot.h"
#include "game/Fixo.h"
#include "platform/runtime/Log.h"

namespace zor {

using platform::runtime::KeyValueStore;
using platform::runtime::Log;
using platform::runtime::logLine;
using platform::runtime::TypedObject;

// The stored lists are indexed by theme number and by achievement index, and keep their sizes.
static_assert(Fixo::THEME_COUNT < static_cast<int>(ProfileRecord::THEME_SLOTS),
              "the profile stores at most THEME_SLOTS - 1 themes");
static_assert(Fixo::ACHIV_COUNT <= static_cast<int>(ProfileRecord::ACHIEVEMENT_SLOTS),
              "the profile stores at most ACHIEVEMENT_SLOTS achievements");

namespace {

// Maps a hand code to its counter by reference, so that the caller can increment it in place. Any
// code outside 100 to 103 lands on Spock, so pass only codes that Fixo::handNumber() gave.
int& winsCounter(ProfileRecord& data, int hand) {
    switch (hand) {
        case 100:
            return data.winsRock;
        case 101:
            return data.winsPaper;
        case 102:
            return data.winsScissors;
        case 103:
            return data.winsLizard;
        default:
            return data.winsSpock;
    }
}

// The stored record, if any and if it is a record at all: a readable record is used as it is,
// mended where a field cannot be used. Only what is no record is kept under another key, so that
// nothing is ever lost, and the caller starts a new profile.
std::optional<ProfileRecord> readRecord(KeyValueStore& store, std::string& error) {
    const auto stored = store.get(ZorProfile::KEY);
    if (!stored) {
        return std::nullopt;
    }
    std::optional<ProfileRecord> record;
    // The alias is compared before the value is read, so an object of another type is never taken
    // for a profile, even if its fields happen to fit.
    if (stored->typeAlias != ZorProfile::TYPE_ALIAS) {
        error = "the stored object is a \"" + stored->typeAlias + "\", not a profile record";
    } else {
        std::vector<std::string> notes;
        record = ProfileRecord::fromStored(stored->value, notes);
        if (!record) {
            error = "the stored object is no record of fields";
        }
        for (const std::string& note : notes) {
            Log::warning(logLine("ZorProfile - loadProfile() - ", note));
        }
    }
    if (!record) {
        const auto stamp = std::chrono::duration_cast<std::chrono::seconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
        // The seconds since 1970 make the key differ between failures, as in
        // "save.unreadable-1700000000", so that a later failure does not overwrite an earlier
        // copy.
        const std::string asideKey =
            std::string(ZorProfile::KEY) + ".unreadable-" + std::to_string(stamp);
        // This must happen before returning, because loadData() then saves a fresh record over the
        // original key.
        store.put(asideKey, *stored);
        Log::warning(logLine("ZorProfile - loadProfile() - the stored record cannot be used (",
                             error, "); kept as \"", asideKey, "\", starting a new profile"));
    }
    return record;
}

}  // namespace

ZorProfile::ZorProfile(const std::filesystem::path& dataDir)
    : store_(KeyValueStore::open(dataDir, STORE_NAME)) {
    loadData();
    if (store_) {
        const std::optional<TypedObject> stored = store_->get(REDUCE_MOTION_KEY);
        // A missing key or a value that is not a boolean reads as false.
        reduceMotion_ = stored && stored->value.is_boolean() && stored->value.get<bool>();
    }
}

void ZorProfile::setReduceMotion(bool on) {
    reduceMotion_ = on;
    Log::debug(logLine("ZorProfile - setReduceMotion(", on ? "on" : "off", ")"));
    if (store_) {
        store_->put(REDUCE_MOTION_KEY, TypedObject{REDUCE_MOTION_ALIAS, on});
        store_->flush();
    }
}

bool ZorProfile::motionReduced() {
    const ZorProfile* prof = ZorRoot::prof();
    return prof != nullptr && prof->reduceMotion();
}

void ZorProfile::loadData() {
    std::string error;
    std::optional<ProfileRecord> stored = store_ ? readRecord(*store_, error) : std::nullopt;
    if (!stored) {
        Log::debug("ZorProfile - loadProfile() - new");
        data_ = ProfileRecord{};
        saveData();
        return;
    }
    Log::debug("ZorProfile - loadProfile()");
    data_ = std::move(*stored);
    // The stored multiplier is not relied on: it is derived again from the achievement flags, and
    // the result is saved.
    reloadBaseScore();
}

void ZorProfile::saveData(bool inCloud) {
    Log::debug("ZorProfile - saveData()");
    if (store_) {
        store_->put(KEY, TypedObject{TYPE_ALIAS, data_.toJson()});
    }
    if (inCloud) {
        Log::debug("ZorProfile - saveData() - inCloud");
        // The local write comes first and does not depend on the cloud. velloroSaveData() does
        // nothing unless signed in, so asking for it offline is harmless.
        if (ZorConnPF* conn = ZorRoot::conn()) {
            conn->velloroSaveData();
        }
    }
}

bool ZorProfile::addExpAndCheckLvlUp(int valor) {
    data_.exp += valor;
    bool levelGained = false;
    // An `if`, not a loop, so one call gains one level at most. At level 1, reaching 9 experience
    // passes the thresholds 2 and 8 but only leads to level 2; the next call moves on to level 3.
    if (data_.exp >= expTotalProxLvl(data_.lvl)) {
        data_.lvl += 1;
        checkTotalLevel();
        levelGained = true;
    }
    saveData();
    return levelGained;
}

int ZorProfile::expTotalProxLvl(int levelAtual) {
    // Level 1 is left at 2, level 2 at 8, level 3 at 18. These are totals since the start, not
    // amounts per level.
    return levelAtual * (levelAtual * 2);
}

double ZorProfile::percExpAtualToNextLvl() const {
    const int previous = expTotalProxLvl(data_.lvl - 1);
    const int gained = data_.exp - previous;
    const int span = expTotalProxLvl(data_.lvl) - previous;
    // At level 2 with 5 experience: 3 gained since 2, out of a span of 6, gives 0.5. The leading
    // 100.0 makes the division a floating-point one. The span is 4 × level − 2, so it is never
    // zero.
    return 100.0 * gained / span * 0.01;
}

void ZorProfile::reloadBaseScore() {
    // Starts again from 1 on every call instead of adding to the old value, so calling it
    // repeatedly cannot count a bonus twice.
    double base = 1;
    std::ostringstream slots;
    for (size_t i = 0; i < Fixo::achivs.size(); ++i) {
        if (data_.achivsConq[i]) {
            base += Fixo::getMultiFromAchiv(static_cast<int>(i));
        }
    }
    // Logs all stored slots, which may outnumber the achievements the game has.
    for (size_t i = 0; i < data_.achivsConq.size(); ++i) {
        slots << (i ? "," : "") << (data_.achivsConq[i] ? "true" : "false");
    }
    data_.base = setPrecision(base, 2);
    saveData();
    Log::debug(logLine("ZorProfile - Achivs = ", slots.str()));
    Log::debug(logLine("ZorProfile - BASE = ", data_.base));
}

void ZorProfile::updateScore(bool online) {
    // At level 3 with a multiplier of 1.5, a win adds 4.5, or 9 online.
    data_.score += data_.lvl * data_.base * (online ? 2 : 1);
    saveData(online);
}

void ZorProfile::manageAchiv(int achiv) {
    // An index outside the table is ignored. One that is already unlocked is not: it would be
    // reported again, which is why the checks in this class go through unlockIfMissing().
    if (achiv < 0 || achiv >= static_cast<int>(Fixo::achivs.size())) {
        return;
    }
    const Achievement& row = Fixo::achivs[achiv];
    Log::debug(logLine("ZorProfile - manageAchiv(", row.title, ", ", achiv, ")"));
    data_.achivsConq[achiv] = true;
    data_.temasLiberados[row.theme] = true;
    // The flags are set by now, but `data_.base` still holds the old multiplier until
    // reloadBaseScore() runs below.
    if (achievementReport_) {
        achievementReport_(achiv);
    }
    reloadBaseScore();
}

void ZorProfile::unlockIfMissing(int achiv, bool condition) {
    if (condition && !data_.achivsConq[achiv]) {
        manageAchiv(achiv);
    }
}

void ZorProfile::checkLoginOnFace() {
    unlockIfMissing(Fixo::ACHIV_LOGIN, true);
    saveData();
}

void ZorProfile::setPlayOnAllTips() {
    const int theme = data_.currentTema;
    // An unusable theme number is merely not counted; the check below still runs.
    if (theme >= 0 && theme < static_cast<int>(data_.playTemas.size())) {
        data_.playTemas[theme] += 1;
    }
    int played = 0;
    for (int count : data_.playTemas) {
        // Counts themes played at least once, not plays: counters of 0, 3 and 1 make 2.
        played += count > 0 ? 1 : 0;
    }
    unlockIfMissing(Fixo::ACHIV_GUMP, played >= Fixo::THEME_COUNT);
    saveData();
}

void ZorProfile::checkTotalLevel() {
    // The tests are independent, so a profile at level 30 that lacks the first two gets both in
    // one call.
    unlockIfMissing(Fixo::ACHIV_LVL5, data_.lvl >= 5);
    unlockIfMissing(Fixo::ACHIV_LVL25, data_.lvl >= 25);
    unlockIfMissing(Fixo::ACHIV_LVL125, data_.lvl >= 125);
}

void ZorProfile::setMinutesPlay(int minute) {
    // Despite the name, the minutes are added to a running total: 55 stored and 5 given make the
    // 60 tested below.
    data_.minutesPlay += minute;
    unlockIfMissing(Fixo::ACHIV_1MIN, true);
    unlockIfMissing(Fixo::ACHIV_1HOUR, data_.minutesPlay >= 60);
    unlockIfMissing(Fixo::ACHIV_1DAY, data_.minutesPlay >= 3600);
    saveData();
}

void ZorProfile::setWinsHand(std::string_view hand) {
    if (const auto code = Fixo::handNumber(hand)) {
        int& wins = winsCounter(data_, *code);
        wins += 1;
        // Relies on the five hand achievements following each other in hand-code order: code 102
        // gives ACHIV_ROCK + 2.
        unlockIfMissing(Fixo::ACHIV_ROCK + (*code - 100), wins >= 75);
    }
    saveData();
}

void ZorProfile::setFriendsPlaying(int qtd) {
    // Replaces the earlier count, but an achievement once earned stays when the number drops.
    data_.totalFriends = qtd;
    unlockIfMissing(Fixo::ACHIV_FRIEND1, qtd >= 1);
    unlockIfMissing(Fixo::ACHIV_FRIEND5, qtd >= 5);
    unlockIfMissing(Fixo::ACHIV_FRIEND25, qtd >= 25);
    saveData();
}

double ZorProfile::setPrecision(double number, int precision) {
    const double factor = std::pow(10.0, precision);
    // With two decimals, 1.256 becomes 125.6, then 126 and 1.26. At zero decimals, −1.5 becomes
    // −1, because floor after adding a half rounds ties upwards.
    return std::floor(number * factor + 0.5) / factor;
}

std::optional<ProfileRecord> ZorProfile::readStored(const std::filesystem::path& dataDir,
                                                    std::string& error) {
    auto store = KeyValueStore::open(dataDir, STORE_NAME);
    if (!store) {
        error = "the store in " + dataDir.string() + " cannot be opened";
        return std::nullopt;
    }
    const auto stored = store->get(KEY);
    // An empty store is no error: `error` is left untouched, and that is how a caller tells this
    // from the failures. Unlike loadData(), nothing is set aside or written for an unusable
    // record.
    if (!stored) {
        return std::nullopt;
    }
    if (stored->typeAlias != TYPE_ALIAS) {
        error = "the stored object is no profile record";
        return std::nullopt;
    }
    std::vector<std::string> notes;
    std::optional<ProfileRecord> record = ProfileRecord::fromStored(stored->value, notes);
    if (!record) {
        error = "the stored object is no record of fields";
    }
    return record;
}

bool ZorProfile::writeStored(const std::filesystem::path& dataDir, const ProfileRecord& record,
                             std::string& error) {
    auto store = KeyValueStore::open(dataDir, STORE_NAME);
    if (!store) {
        error = "the store in " + dataDir.string() + " cannot be opened";
        return false;
    }
    // Stored with the alias that the readers check for; without it the record would be refused at
    // the next start.
    if (!store->put(KEY, TypedObject{TYPE_ALIAS, record.toJson()})) {
        error = "the store in " + dataDir.string() + " refused the write";
        return false;
    }
    store->flush();
    return true;
}

}  // namespace zor
