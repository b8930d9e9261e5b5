/*
 * Shows the help pages in a snapping vertical list, with a footer bar, page dots and a close
 * button added after it so that they lie on top. The page list is read once, in the constructor,
 * and fixes the number of cells, of dots and the range for the keys. The list's scroll position
 * alone decides which page is current: keys only ask the list to scroll, and its Scroll events
 * repaint the dots.
 */
#include "game/ViewHelp.h"

#include <algorithm>
#include <string>

#include "game/rivals/RivalsSwitch.h"
#include "platform/controls/ScrollList.h"
#include "platform/display/Quad.h"

namespace zor {

using namespace platform::display;
using platform::controls::ListItem;
using platform::controls::ScrollList;

namespace {

constexpr float kPageSize = 1000;
// A black bar across the foot of the stage holds the page dots and the close button, so the
// dots never stand over the text of a page; the pages scroll under it, and the list ends with
// room to bring the last page whole above it.
constexpr float kCloseSize = 107;
constexpr float kCloseMargin = 20;
constexpr float kFooterHeight = kCloseSize + 2 * kCloseMargin;
constexpr float kFooterTop = 1280 - kFooterHeight;
constexpr float kDotSize = 24;
constexpr float kDotPitch = 40;
constexpr float kDotTop = kFooterTop + (kFooterHeight - kDotSize) / 2;

}  // namespace

// The fourth page depends on the switch at the moment of the call, so pictureNames() and the
// constructor agree only while the switch stays the same between them.
std::vector<std::string> ViewHelp::pageNames() {
    std::vector<std::string> pages = {"help01", "help02", "help03"};
    if (rivals::RivalsSwitch::isOn()) {
        pages.push_back("help04");
    }
    return pages;
}

std::vector<std::string> ViewHelp::pictureNames() {
    std::vector<std::string> names = pageNames();
    for (const char* name : {"bg01BtExit", "helpDotOn", "helpDotOff"}) {
        names.emplace_back(name);
    }
    return names;
}

ViewHelp::ViewHelp() {
    addChild(std::make_shared<Quad>(1000, 1280, 0x000000));
    pages_ = addChild(std::make_shared<ScrollList>(1000, 1280));
    pages_->setName("lstHelp");
    pages_->setCellSize(kPageSize, kPageSize);
    pages_->setElastic(true);
    pages_->setSnapToCells(true);
    pages_->setEndPadding(kFooterHeight);
    std::vector<ListItem> items;
    const std::vector<std::string> pageList = pageNames();
    pageCount_ = static_cast<int>(pageList.size());
    for (const std::string& page : pageList) {
        auto picture = std::make_shared<Image>(texture(page));
        picture->setName(page);
        picture->setWidth(kPageSize);
        picture->setHeight(kPageSize);
        items.emplace_back("label", picture);
    }
    pages_->setItems(std::move(items));

    // Centres the row of dots: three pages span 2 * 40 + 24 = 104 and start at 448, four span 144
    // and start at 428.
    const float firstDot = (1000 - kDotPitch * (pageCount_ - 1) - kDotSize) / 2;
    auto footer = addChild(std::make_shared<Quad>(1000, kFooterHeight, 0x000000));
    footer->setName("helpFooter");
    footer->setPosition(0, kFooterTop);
    for (int page = 0; page < pageCount_; ++page) {
        auto dot =
            addPicture("helpDotOff", firstDot + kDotPitch * page, kDotTop, kDotSize, kDotSize);
        dot->setName("dotPage" + std::to_string(page + 1));
        dot->setTouchable(false);
        dots_.push_back(dot);
    }
    pages_->addEventListener(Event::Scroll, [this](Event&) { showCurrentPage(); });
    // No scroll has happened yet and the dots were created unlit, so the first one is lit by hand.
    // This needs the list filled and `dots_` complete.
    showCurrentPage();

    auto close = addButton("btClose", "bg01BtExit", 1000 - kCloseSize - kCloseMargin,
                           kFooterTop + kCloseMargin, kCloseSize, kCloseSize);
    close->addEventListener(Event::Triggered, [this](Event&) { send(CLOSE); });
}

bool ViewHelp::onKey(const std::string& key) {
    if (key == "Escape") {
        send(CLOSE);
        return true;
    }
    const int step = key == "Down" || key == "PageDown" ? 1
                     : key == "Up" || key == "PageUp"   ? -1
                                                        : 0;
    if (step == 0) {
        return false;
    }
    // The key counts as handled even on the first or last page, where the clamp in turnPage()
    // leaves the page unchanged.
    turnPage(step);
    return true;
}

int ViewHelp::currentPage() const {
    return pages_->nearestCellIndex();
}

void ViewHelp::turnPage(int step) {
    const int page = std::clamp(currentPage() + step, 0, pageCount_ - 1);
    // Cells are 1000 high, so page index 2 starts at 2000. The clamp keeps a step from the last of
    // three pages at index 2.
    pages_->scrollToPosition(page * kPageSize, 0.3);
}

void ViewHelp::showCurrentPage() {
    const int page = currentPage();
    for (int i = 0; i < static_cast<int>(dots_.size()); ++i) {
        dots_[i]->setTexture(texture(i == page ? "helpDotOn" : "helpDotOff"));
    }
}

}  // namespace zor
