/*
 * Adapts a display object to the stage handle that sign-in code takes; the weakly held object is
 * looked up again on each call, so once it is gone the stage counts as not shown and the badge
 * call does nothing.
 */
#include "utils/velloro/DisplayStage.h"

#include <utility>

#include "Minilogo.h"
#include "platform/display/DisplayObject.h"

namespace velloro {

DisplayStage::DisplayStage(std::shared_ptr<platform::display::DisplayObject> object)
    : object_(std::move(object)) {}

bool DisplayStage::isOnShownStage() const {
    // The local pointer keeps the object alive between the null check and the use.
    const auto held = object();
    return held != nullptr && held->stage() != nullptr;
}

void DisplayStage::showBadge(const std::string& align) {
    if (const auto held = object()) {
        Minilogo::add(*held, align);
    }
}

void DisplayStage::showSignInBadge() {
    if (Minilogo::showLogo()) {
        showBadge("BC");
    }
}

StageHandle displayStage(std::shared_ptr<platform::display::DisplayObject> object) {
    if (!object) {
        return {};
    }
    return std::make_shared<DisplayStage>(std::move(object));
}

}  // namespace velloro

namespace platform::display {

velloro::StageHandle stageHandleFor(std::shared_ptr<DisplayObject> object) {
    return velloro::displayStage(std::move(object));
}

}  // namespace platform::display
