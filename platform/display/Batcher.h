#pragma once

#include <array>
#include <vector>

#include "platform/display/RenderBackend.h"

namespace platform::display {

// Gathers quads that share a draw state and hands them to the backend in one draw call. A call
// is made only when the state really changes, or when the owner flushes (a new pass).
class Batcher {
  public:
    explicit Batcher(RenderBackend& backend) : backend_(backend) {}

    // Adds one quad (top-left, top-right, bottom-left, bottom-right) drawn with `state`.
    void add(const DrawState& state, const std::array<Vertex, 4>& quad);
    // Draws what is gathered.
    void flush();
    // The state of the gathered quads, or null when there are none.
    const DrawState* pendingState() const { return vertices_.empty() ? nullptr : &state_; }

    // Draw calls made since the last reset.
    int drawCalls() const { return drawCalls_; }
    void resetDrawCalls() { drawCalls_ = 0; }

  private:
    RenderBackend& backend_;
    DrawState state_;
    std::vector<Vertex> vertices_;
    int drawCalls_ = 0;
};

}  // namespace platform::display
