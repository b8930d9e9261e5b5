#pragma once

#include <memory>

namespace platform::runtime {
class EventLoop;
}

namespace velloro {

// The event loop of the runtime below the client as the public headers carry it (the settings,
// the room service, each room connection): they name this handle, never the loop's own type.
// velloro::Runtime makes one for the loop it owns; a program of this tree that runs a loop of
// its own (the game, a tool) makes one with of(). The loop must outlive every holder.
class LoopHandle {
  public:
    explicit LoopHandle(platform::runtime::EventLoop& loop) : loop_(loop) {}

    // A handle on this loop, for the settings.
    static std::shared_ptr<const LoopHandle> of(platform::runtime::EventLoop& loop) {
        return std::make_shared<const LoopHandle>(loop);
    }

    platform::runtime::EventLoop& loop() const { return loop_; }

  private:
    platform::runtime::EventLoop& loop_;
};

}  // namespace velloro
