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
    backend_.draw(state_, vertices_);
    ++drawCalls_;
    vertices_.clear();
}

}  // namespace platform::display
