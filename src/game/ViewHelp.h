#pragma once

#include "game/Screen.h"

namespace zor {

// The help overlay: a black layer, the three help pages in a vertical list and a close button
// that stays in place above them.
class ViewHelp : public Screen {
public:
    static constexpr const char* CLOSE = "viewHelp_Close";

    ViewHelp();
    bool onKey(const std::string& key) override;
};

}  // namespace zor
