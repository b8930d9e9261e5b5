/*
 * Checks calls made by name: surplus arguments raise a VelloroError, while fewer than declared
 * pass.
 */
#include "bridge/Forwardable.h"

#include <string>

namespace velloro {

void checkArgCount(std::string_view method, const Args& args, std::size_t declared) {
    if (args.size() > declared) {
        throw VelloroError(
            std::string(method) + " takes at most " + std::to_string(declared) + " arguments", 1);
    }
}

}  // namespace velloro
