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

    // While holding, the calls made are kept instead of drawn, so that their colours can still
    // be scaled; release draws them in their order and stops holding.
    void hold() { holding_ = true; }
    bool holding() const { return holding_; }
    // Draws calls made from now on (another pass's) but keeps those held so far.
    void pause() {
        flush();
        holding_ = false;
    }
    bool hasHeld() const { return !held_.empty(); }
    void release();
    // Multiplies the colour scale of every held call that `scales` accepts by `factor`.
    template <typename Predicate>
    void scaleHeld(float factor, Predicate scales) {
        for (HeldCall& call : held_) {
            if (scales(call.state)) {
                call.state.colorScale *= factor;
            }
        }
    }
    // Draw calls made since the last reset.
    int drawCalls() const { return drawCalls_; }
    void resetDrawCalls() { drawCalls_ = 0; }

  private:
    struct HeldCall {
        DrawState state;
        std::vector<Vertex> vertices;
    };

    RenderBackend& backend_;
    bool holding_ = false;
    std::vector<HeldCall> held_;
    DrawState state_;
    std::vector<Vertex> vertices_;
    int drawCalls_ = 0;
};

}  // namespace platform::display
