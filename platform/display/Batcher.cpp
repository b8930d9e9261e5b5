/*
 * Collects quads until the draw state changes or flush is called, then draws them as one call or,
 * while holding, stores a copy for release.
 */
#include "platform/display/Batcher.h"

namespace platform::display {

void Batcher::add(const DrawState& state, const std::array<Vertex, 4>& quad) {
    if (!vertices_.empty() && !(state == state_)) {
        flush();
    }
    if (vertices_.empty()) {
        state_ = state;
    }
    vertices_.insert(vertices_.end(), quad.begin(), quad.end());
}

void Batcher::flush() {
    if (vertices_.empty()) {
        return;
    }
    ++drawCalls_;
    if (holding_) {
        held_.push_back(HeldCall{state_, vertices_});
    } else {
        backend_.draw(state_, vertices_);
    }
    vertices_.clear();
}

void Batcher::release() {
    // Runs before holding_ is cleared, so that quads gathered while holding are drawn after the
    // earlier calls.
    flush();
    holding_ = false;
    for (const HeldCall& call : held_) {
        backend_.draw(call.state, call.vertices);
    }
    held_.clear();
}

}  // namespace platform::display
