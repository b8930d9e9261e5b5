#include "game/ViewHelp.h"

#include "platform/display/Quad.h"

namespace zor {

using namespace platform::display;

ViewHelp::ViewHelp() {
    addChild(std::make_shared<Quad>(1000, 1280, 0x000000));
    float top = 0;
    for (const char* page : {"help01", "help02", "help03"}) {
        addPicture(page, 0, top, 1000, 1000);
        top += 1000;
    }
    auto close = addButton("btClose", "bg01BtExit", 1000 - 107 - 20, 1280 - 107 - 20, 107, 107);
    close->addEventListener(Event::Triggered, [this](Event&) { send(CLOSE); });
}

bool ViewHelp::onKey(const std::string& key) {
    if (key == "Escape") {
        send(CLOSE);
        return true;
    }
    return false;
}

}  // namespace zor
