#pragma once

#include <vector>

#include "platform/display/RenderBackend.h"

namespace platform::display {

// Render-target pages for filter passes, reused from frame to frame. A page handed out stays
// taken until the frame ends (the frame's batches may still sample it); pages not wanted for a
// while are destroyed.
class RenderTargetPool {
  public:
    explicit RenderTargetPool(RenderBackend& backend) : backend_(backend) {}
    ~RenderTargetPool();
    RenderTargetPool(const RenderTargetPool&) = delete;
    RenderTargetPool& operator=(const RenderTargetPool&) = delete;

    // A free render-target page of exactly width × height pixels.
    PageId acquire(int width, int height);
    // Frees every page for the next frame; destroys pages idle for many frames.
    void endFrame();
    // After a lost context: the pages are gone, forget them without destroying.
    void forget() { targets_.clear(); }
    // How many pages the pool holds.
    int size() const { return static_cast<int>(targets_.size()); }

  private:
    static constexpr int kIdleFramesBeforeDestroy = 30;

    struct Target {
        PageId id = 0;
        int width = 0, height = 0;
        bool inUse = false;
        int idleFrames = 0;
    };

    RenderBackend& backend_;
    std::vector<Target> targets_;
};

}  // namespace platform::display
