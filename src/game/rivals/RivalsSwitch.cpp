/*
 * Keeps one boolean in the local store that belongs to the root's profile. Both methods look the
 * store up anew on each call, so no pointer to it outlives a change of profile.
 */
#include "game/rivals/RivalsSwitch.h"

#include "ZorProfile.h"
#include "ZorRoot.h"
#include "platform/runtime/KeyValueStore.h"
#include "platform/runtime/Log.h"

namespace zor::rivals {

using platform::runtime::KeyValueStore;
using platform::runtime::Log;
using platform::runtime::logLine;
using platform::runtime::TypedObject;

namespace {

KeyValueStore* localStore() {
    ZorProfile* prof = ZorRoot::prof();
    return prof ? prof->store() : nullptr;
}

}  // namespace

bool RivalsSwitch::isOn() {
    const KeyValueStore* store = localStore();
    if (!store) {
        return false;
    }
    const auto stored = store->get(KEY);
    // The type is checked before get<bool>(), which throws on a JSON value that is not a boolean.
    return stored && stored->typeAlias == TYPE_ALIAS && stored->value.is_boolean() &&
           stored->value.get<bool>();
}

bool RivalsSwitch::set(bool on) {
    KeyValueStore* store = localStore();
    Log::debug(logLine("RivalsSwitch - set(", on ? "on" : "off", ")"));
    // A failed put returns before the flush.
    if (!store || !store->put(KEY, TypedObject{TYPE_ALIAS, on})) {
        return false;
    }
    store->flush();
    return true;
}

}  // namespace zor::rivals
