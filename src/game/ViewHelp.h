#pragma once

#include <memory>
#include <string>
#include <vector>

#include "game/Screen.h"

namespace platform::controls {
class ScrollList;
}

namespace zor {

// The help overlay: a black layer, the help pages in a vertical list (the three of the game, and
// the rivals page while the rivals mode is on) and a close button that stays in place above them.
class ViewHelp : public Screen {
  public:
    static constexpr const char* CLOSE = "viewHelp_Close";

    // The pictures the help shows, the pages first.
    static std::vector<std::string> pictureNames();
    // The pages in their order.
    static std::vector<std::string> pageNames();

    ViewHelp();
    // Escape closes; the arrow and page keys turn the pages.
    bool onKey(const std::string& key) override;

    platform::controls::ScrollList& pages() { return *pages_; }
    // The page in view, from 0: the one the list rests on or is nearest to.
    int currentPage() const;

  private:
    void turnPage(int step);
    void showCurrentPage();

    std::shared_ptr<platform::controls::ScrollList> pages_;
    std::vector<std::shared_ptr<platform::display::Image>> dots_;
    int pageCount_ = 0;
};

}  // namespace zor
