/*
 * Connects the application's loop with the stage, the juggler, the touch processing and the
 * renderer. Time and drawing wait for start(), while input is handled even when stopped. Pointer
 * positions are turned from window to stage coordinates through the viewport, so it is fitted in
 * the constructor and again when the fit or the window size changes. renderIfChanged compares a
 * number describing the coming frame with the one kept from its last drawing and leaves the frame
 * out when they match.
 */
#include "platform/display/Engine.h"

#include <type_traits>

#include "platform/runtime/Log.h"

namespace platform::display {

using platform::runtime::Log;
using platform::runtime::logLine;

namespace {

Engine*& currentEngine() {
    static Engine* engine = nullptr;
    return engine;
}

}  // namespace

// `backend` must not be null. The renderer is built on the backend and the touch processing on the
// stage, so the members have to stay declared in this order.
Engine::Engine(std::unique_ptr<RenderBackend> backend, float stageWidth, float stageHeight)
    : backend_(std::move(backend)),
      support_(std::make_shared<RenderSupport>(*backend_)),
      stage_(std::make_shared<Stage>(stageWidth, stageHeight)),
      touches_(*stage_) {
    refitViewport(backend_->drawableWidth(), backend_->drawableHeight());
    currentEngine() = this;
}

Engine::~Engine() {
    // A newer engine may have taken the place; only an engine's own entry is cleared. Listeners
    // that run during the teardown below then get null from current().
    if (currentEngine() == this) {
        currentEngine() = nullptr;
    }
    juggler_.purge();
    if (root_) {
        root_->removeFromParent(true);
    }
    stage_->dispose();
}

Engine* Engine::current() {
    return currentEngine();
}

void Engine::setRoot(std::shared_ptr<DisplayObject> root) {
    if (root_ && root_ != root) {
        // The old root is taken off without being disposed, so its owner can show it again.
        root_->removeFromParent();
    }
    root_ = std::move(root);
    if (root_) {
        // Index 0 keeps the root beneath anything else put straight on the stage.
        stage_->addChildAt(root_, 0);
    }
}

std::shared_ptr<DisplayObject> Engine::createRoot(
    const std::function<std::shared_ptr<DisplayObject>()>& factory) {
    // The factory runs while the previous root is still on the stage; an empty one leaves the
    // stage without a root.
    setRoot(factory ? factory() : nullptr);
    return root_;
}

void Engine::advanceTime(double seconds) {
    if (!started_ || seconds < 0) {
        return;
    }
    juggler_.advanceTime(seconds);
    stage_->advanceTime(seconds);
}

void Engine::render() {
    if (!started_) {
        return;
    }
    support_->renderFrame(*stage_, stage_->viewport(), stage_->stageWidth(), stage_->stageHeight(),
                          stage_->color());
}

bool Engine::renderIfChanged() {
    if (!started_) {
        return false;
    }
    const std::uint64_t look = support_->frameLook(
        *stage_, stage_->viewport(), stage_->stageWidth(), stage_->stageHeight(), stage_->color());
    // `lastLook_` is empty until the first drawing here and then equals no value, so that frame is
    // drawn in any case.
    if (!redrawDue_ && lastLook_ == look) {
        ++framesSkipped_;
        return false;
    }
    render();
    lastLook_ = look;
    redrawDue_ = false;
    return true;
}

void Engine::setFit(Stage::Fit fit) {
    stage_->setFit(fit);
    refitViewport(backend_->drawableWidth(), backend_->drawableHeight());
}

void Engine::refitViewport(int drawableWidth, int drawableHeight) {
    const Viewport& fitted = stage_->fitViewport(drawableWidth, drawableHeight);
    Log::debug(logLine("Engine - refitViewport(", drawableWidth, "x", drawableHeight, " -> ",
                       fitted.width, "x", fitted.height, " at ", fitted.x, ",", fitted.y, ")"));
}

void Engine::handleInput(const InputEvent& event) {
    // An event type without a branch below is ignored silently.
    std::visit(
        [this](const auto& e) {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, PointerDown>) {
                touches_.pointerDown(e.pointerId, stage_->windowToStage(Point{e.x, e.y}));
            } else if constexpr (std::is_same_v<T, PointerMove>) {
                touches_.pointerMove(e.pointerId, stage_->windowToStage(Point{e.x, e.y}),
                                     e.pressed);
            } else if constexpr (std::is_same_v<T, PointerUp>) {
                touches_.pointerUp(e.pointerId, stage_->windowToStage(Point{e.x, e.y}));
            } else if constexpr (std::is_same_v<T, Wheel>) {
                wheel(stage_->windowToStage(Point{e.x, e.y}), e.notches);
            } else if constexpr (std::is_same_v<T, Resized>) {
                redrawDue_ = true;
                // Refitted before the event goes out, so that listeners read the new viewport and
                // scale.
                refitViewport(e.drawableWidth, e.drawableHeight);
                stage_->dispatchEventWith(Event::Resize);
            } else if constexpr (std::is_same_v<T, ContextLost>) {
                // The frame's look may be unchanged although its pixels are lost, so the
                // comparison alone would skip the redraw.
                redrawDue_ = true;
                support_->recoverIfContextLost();
            } else if constexpr (std::is_same_v<T, KeyDown>) {
                stage_->dispatchEventWith(Event::KeyDown, false, e.key);
            } else if constexpr (std::is_same_v<T, Deactivated>) {
                touches_.cancelAll();
            }
        },
        event);
}

void Engine::wheel(Point stagePoint, float notches) {
    if (notches == 0) {
        return;
    }
    if (DisplayObject* target = stage_->hitTest(stagePoint)) {
        target->dispatchEventWith(Event::Wheel, true, notches);
    }
}

std::shared_ptr<RenderTexture> Engine::createRenderTexture(float width, float height, float scale) {
    // With a stage 1000 units wide in a viewport of 1500 pixels, the default is 1.5, and a texture
    // 200 units wide gets 300 pixels.
    return support_->createRenderTexture(width, height, scale > 0 ? scale : contentScaleFactor());
}

}  // namespace platform::display
