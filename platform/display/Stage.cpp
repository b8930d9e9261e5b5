/*
 * Maps a fixed logical area onto a window and back. fitViewport stores the placement that
 * scaleFactor and windowToStage then read, so it has to run again after the window or the fit
 * changes. Frame time goes out as a broadcast event, and hit tests and bounds use the fixed area.
 */
#include "platform/display/Stage.h"

#include <algorithm>

namespace platform::display {

Stage::Stage(float stageWidth, float stageHeight, std::uint32_t color)
    : stageWidth_(stageWidth), stageHeight_(stageHeight), color_(color & 0xffffff) {
    viewport_ = Viewport{0, 0, stageWidth, stageHeight};
}

Viewport Stage::viewportFor(int screenWidth, int screenHeight) const {
    if (screenWidth <= 0 || screenHeight <= 0 || stageWidth_ <= 0 || stageHeight_ <= 0) {
        return Viewport{0, 0, stageWidth_, stageHeight_};
    }
    const float across = static_cast<float>(screenWidth) / stageWidth_;
    const float down = static_cast<float>(screenHeight) / stageHeight_;
    // A 1000 × 1280 stage on a 1080 × 1920 window has ratios 1.08 and 1.5. NoBorder takes 1.5,
    // giving 1500 × 1920 at x = -210; ShowAll takes 1.08, giving 1080 × 1382.4 at y = 268.8.
    const float factor = fit_ == Fit::NoBorder ? std::max(across, down) : std::min(across, down);
    const float width = stageWidth_ * factor;
    const float height = stageHeight_ * factor;
    return Viewport{(static_cast<float>(screenWidth) - width) / 2,
                    (static_cast<float>(screenHeight) - height) / 2, width, height};
}

void Stage::setFit(Fit fit) {
    fit_ = fit;
    // The clip changes at once, while the stored viewport keeps the old fit until fitViewport
    // runs.
    if (fit == Fit::ShowAll) {
        setClipRect(Rectangle{0, 0, stageWidth_, stageHeight_});
    } else {
        setClipRect(std::nullopt);
    }
}

const Viewport& Stage::fitViewport(int screenWidth, int screenHeight) {
    viewport_ = viewportFor(screenWidth, screenHeight);
    return viewport_;
}

Point Stage::windowToStage(Point windowPixels) const {
    const float factor = scaleFactor();
    return {(windowPixels.x - viewport_.x) / factor, (windowPixels.y - viewport_.y) / factor};
}

void Stage::advanceTime(double seconds) {
    EnterFrameEvent event(seconds);
    broadcastEvent(event);
}

DisplayObject* Stage::hitTest(Point localPoint) {
    // A point off the stage hits nothing, even where a child reaches past the edge.
    if (!Rectangle{0, 0, stageWidth_, stageHeight_}.contains(localPoint)) {
        return nullptr;
    }
    DisplayObject* hit = DisplayObjectContainer::hitTest(localPoint);
    return hit != nullptr ? hit : this;
}

Rectangle Stage::getBounds(const DisplayObject* targetSpace) const {
    return getTransformationMatrix(targetSpace)
        .transform(Rectangle{0, 0, stageWidth_, stageHeight_});
}

}  // namespace platform::display
