#include "game/ViewHelp.h"

#include "platform/controls/ScrollList.h"
#include "platform/display/Quad.h"

namespace zor {

using namespace platform::display;
using platform::controls::ListItem;
using platform::controls::ScrollList;

namespace {

constexpr float kPageSize = 1000;

}  // namespace

ViewHelp::ViewHelp() {
    addChild(std::make_shared<Quad>(1000, 1280, 0x000000));
    pages_ = addChild(std::make_shared<ScrollList>(1000, 1280));
    pages_->setName("lstHelp");
    pages_->setCellSize(kPageSize, kPageSize);
    pages_->setElastic(true);
    std::vector<ListItem> items;
    for (const char* page : {"help01", "help02", "help03"}) {
        auto picture = std::make_shared<Image>(texture(page));
        picture->setName(page);
        picture->setWidth(kPageSize);
        picture->setHeight(kPageSize);
        items.emplace_back("label", picture);
    }
    pages_->setItems(std::move(items));

    auto close = addButton("btClose", "bg01BtExit", 1000 - 107 - 20, 1280 - 107 - 20, 107, 107);
    close->addEventListener(Event::Triggered, [this](Event&) { send(CLOSE); });
}

bool ViewHelp::onKey(const std::string& key) {
    if (key == "Escape") {
        send(CLOSE);
        return true;
    }
    const float step = key == "Down" || key == "PageDown" ? kPageSize / 2
                       : key == "Up" || key == "PageUp"   ? -kPageSize / 2
                                                          : 0;
    if (step == 0) {
        return false;
    }
    pages_->scrollToPosition(pages_->scrollPosition() + step, 0.3);
    return true;
}

}  // namespace zor
