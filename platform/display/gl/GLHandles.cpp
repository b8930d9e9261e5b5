/*
 * Holds one process-wide counter, starting at 0, whose value tells handles whether their GL names
 * still count.
 */
#include "platform/display/gl/GLHandles.h"

namespace platform::display::gl {
namespace {

std::uint64_t& generationCounter() {
    static std::uint64_t generation = 0;
    return generation;
}

}  // namespace

std::uint64_t contextGeneration() {
    return generationCounter();
}

void startContextGeneration() {
    ++generationCounter();
}

}  // namespace platform::display::gl
