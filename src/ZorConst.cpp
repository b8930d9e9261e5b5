/*
 * Stops the build when the strip's left edge, (1000 - 696) / 2, is not 152.
 */
#include "ZorConst.h"

namespace zor {

static_assert(ZorConst::UTIL_LEFT == 152, "the central strip is centred on the stage");

}  // namespace zor
