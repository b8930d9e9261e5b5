/*
 * Screens a sign-in's stage argument and adds its badge; a wrong kind of argument and a null
 * handle end in the same error.
 */
#include "bridge/utils/StageCheck.h"

namespace velloro {

StageHandle checkStage(const Arg& stage) {
    const StageHandle* handle = std::get_if<StageHandle>(&stage);
    // The tests run left to right, so the handle is dereferenced only once it exists.
    if (handle == nullptr || !*handle || !(*handle)->isOnShownStage()) {
        throw VelloroError("Parsed stage is not attached to document stage", 2);
    }
    return *handle;
}

void showBrandingOnce(bool showBranding, const StageHandle& stage) {
    if (showBranding && stage) {
        stage->showSignInBadge();
    }
}

}  // namespace velloro
