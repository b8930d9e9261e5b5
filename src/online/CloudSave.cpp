/*
 * Copies the current profile into the signed-in player's database object in one asynchronous round
 * trip: load, overwrite fields, save. The profile is read when the answer arrives, not when save()
 * is called, so changes made in between are included.
 */
#include "online/CloudSave.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "ZorProfile.h"
#include "ZorRoot.h"
#include "bridge/BigDB.h"
#include "bridge/Client.h"
#include "bridge/DatabaseObject.h"
#include "bridge/generated/VelloroError.h"
#include "platform/runtime/Log.h"

namespace zor {

using platform::runtime::Log;
using platform::runtime::logLine;

void CloudSave::save(velloro::Client& client) {
    Log::debug("ZorConnPF - velloroSaveData()");
    std::weak_ptr<bool> alive = alive_;
    client.bigDB().loadMyPlayerObject(
        [alive](std::shared_ptr<velloro::DatabaseObject> object) {
            const ZorProfile* prof = ZorRoot::prof();
            // The answer may outlive this object or the profile, so both are checked before
            // anything is written.
            if (!alive.lock() || !object || prof == nullptr) {
                return;
            }
            const ProfileRecord& data = prof->data();
            // The fraction is dropped: 1234.9 becomes 1234, 3e9 becomes 2147483647, and NaN or
            // infinity becomes 0 before the cast.
            const double whole = std::trunc(data.score);
            // A score beyond the 32-bit range (or not a number) is clamped, not wrapped round.
            const double clamped = std::isfinite(whole)
                                       ? std::clamp(whole, double(std::numeric_limits<int>::min()),
                                                    double(std::numeric_limits<int>::max()))
                                       : 0.0;
            const auto score = static_cast<std::int32_t>(clamped);
            object->set("name", velloro::Value(data.name));
            object->set("foto", velloro::Value(data.foto));
            object->set("username", velloro::Value(data.username));
            // A null pointer means no number is stored yet, so the first score is written; an
            // equal score is left alone.
            const double* stored = object->get("score").number();
            if (stored == nullptr || *stored < score) {
                object->set("score", velloro::Value(static_cast<double>(score)));
            }
            object->save();
        },
        [](const velloro::VelloroError& error) {
            Log::debug(logLine("ZorConnPF - velloroSaveData(", error.message(), ", ",
                               error.typeName(), ")"));
        });
}

}  // namespace zor
