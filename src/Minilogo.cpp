#include "Minilogo.h"

#include "platform/runtime/Log.h"

namespace velloro {
namespace {

bool showLogoAllowed = true;

}  // namespace

bool Minilogo::showLogo() {
    return showLogoAllowed;
}

void Minilogo::setShowLogo(bool allowed) {
    showLogoAllowed = allowed;
}

void Minilogo::add(platform::display::DisplayObject&, const std::string& align) {
    // The badge's picture and animation hook in here; making one already uses up the permission.
    showLogoAllowed = false;
    platform::runtime::Log::debug(platform::runtime::logLine("Minilogo - add(", align, ")"));
}

}  // namespace velloro
