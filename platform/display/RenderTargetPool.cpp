/*
 * Hands out backend pages by exact size and counts how many frames each has gone unwanted.
 */
#include "platform/display/RenderTargetPool.h"

namespace platform::display {

RenderTargetPool::~RenderTargetPool() {
    for (const Target& target : targets_) {
        backend_.destroyPage(target.id);
    }
}

PageId RenderTargetPool::acquire(int width, int height) {
    for (Target& target : targets_) {
        if (!target.inUse && target.width == width && target.height == height) {
            target.inUse = true;
            target.idleFrames = 0;
            return target.id;
        }
    }
    targets_.push_back(Target{backend_.createPage(width, height, true), width, height, true, 0});
    return targets_.back().id;
}

void RenderTargetPool::endFrame() {
    for (auto it = targets_.begin(); it != targets_.end();) {
        // Use resets the count, so with a limit of 30 a page is destroyed at the end of its 31st
        // unused frame in a row.
        if (it->inUse) {
            it->inUse = false;
            it->idleFrames = 0;
        } else if (++it->idleFrames > kIdleFramesBeforeDestroy) {
            backend_.destroyPage(it->id);
            // erase already returns the following element, so the increment below must be skipped.
            it = targets_.erase(it);
            continue;
        }
        ++it;
    }
}

}  // namespace platform::display
