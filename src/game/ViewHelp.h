#pragma once

#include <memory>

#include "game/Screen.h"

namespace platform::controls {
class ScrollList;
}

namespace zor {

// The help overlay: a black layer, the three help pages in a vertical list and a close button
// that stays in place above them.
class ViewHelp : public Screen {
  public:
    static constexpr const char* CLOSE = "viewHelp_Close";

    ViewHelp();
    // Escape closes; the arrow and page keys scroll the pages.
    bool onKey(const std::string& key) override;

    platform::controls::ScrollList& pages() { return *pages_; }

  private:
    std::shared_ptr<platform::controls::ScrollList> pages_;
};

}  // namespace zor
