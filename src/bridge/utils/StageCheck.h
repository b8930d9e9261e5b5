#pragma once

#include "bridge/Arg.h"

namespace velloro {

// The stage handle of a sign-in, when it names a display object on the shown stage. Throws a
// VelloroError "Parsed stage is not attached to document stage" (code 2) otherwise.
StageHandle checkStage(const Arg& stage);

// Adds the branding badge when the sign-in asks for it and none was made yet in this run.
void showBrandingOnce(bool showBranding, const StageHandle& stage);

}  // namespace velloro
