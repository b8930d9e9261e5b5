#pragma once

namespace zor::rivals {

// Whether the player plays against the rivals instead of the classic computer opponents: kept in
// the local store under a key of its own beside the profile record, so that the record and its
// dump and import format stay as they are. Off until the player switches it on.
class RivalsSwitch {
  public:
    static constexpr const char* KEY = "rivals";
    static constexpr const char* TYPE_ALIAS = "rivalsmode";

    // Off when nothing is stored, when the stored value is no switch, and without a profile.
    static bool isOn();
    // Stores the switch; false when it could not be written (it then stays as it was).
    static bool set(bool on);
};

}  // namespace zor::rivals
