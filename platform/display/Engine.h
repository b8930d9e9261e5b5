#pragma once

#include <cstdint>

#include <optional>

#include <functional>
#include <memory>

#include "platform/display/InputEvent.h"
#include "platform/display/Juggler.h"
#include "platform/display/RenderBackend.h"
#include "platform/display/RenderSupport.h"
#include "platform/display/Stage.h"
#include "platform/display/TouchProcessor.h"

namespace platform::display {

// The host of a display list: owns the drawing backend, the stage fitted to the window, the
// juggler, the touch processing and the renderer. The application's loop feeds it input and
// time and asks it to draw; while stopped, neither time (tweens, delayed calls, frame events)
// nor drawing advances.
class Engine {
  public:
    // A stage of stageWidth × stageHeight units, fitted to the backend's drawable.
    Engine(std::unique_ptr<RenderBackend> backend, float stageWidth = 1000,
           float stageHeight = 1280);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The engine made last, while it exists; handy for screens.
    static Engine* current();

    // Puts the root object on the stage (replacing a previous root).
    void setRoot(std::shared_ptr<DisplayObject> root);
    // Makes the root with `factory` and puts it on the stage; returns it.
    std::shared_ptr<DisplayObject> createRoot(
        const std::function<std::shared_ptr<DisplayObject>()>& factory);
    const std::shared_ptr<DisplayObject>& root() const { return root_; }

    void start() {
        started_ = true;
        redrawDue_ = true;
    }
    void stop() { started_ = false; }
    bool isStarted() const { return started_; }

    // How the stage is fitted to the window (NoBorder unless set); refits at once.
    void setFit(Stage::Fit fit);

    // While started: the juggler, then "enterFrame" on the stage, advance by `seconds`.
    void advanceTime(double seconds);
    // While started: draws one frame.
    void render();
    // While started: draws and presents a frame only when what it would show differs from the
    // frame drawn last (or a resize, a lost context or redraw() asked for one); true when drawn.
    // A change wholly under an opaque cover (a full-stage overlay) shows nothing new.
    bool renderIfChanged();
    // The next renderIfChanged draws, whatever the frame shows.
    void redraw() { redrawDue_ = true; }
    // Frames renderIfChanged left out since the engine was made.
    long framesSkipped() const { return framesSkipped_; }
    // Packs a picture for drawing ahead of the frame that first shows it (RenderSupport::prepare).
    bool prepareTexture(const Texture& texture) { return support_->prepare(texture); }
    // Pointer events become touches; the wheel goes bubbling to what is under the pointer;
    // a resize refits the viewport; a lost context is rebuilt;
    // a key press goes to the stage as "keyDown" with the key's name.
    void handleInput(const InputEvent& event);

    // Window pixels per stage unit: the viewport's width over the stage's.
    float contentScaleFactor() const { return stage_->scaleFactor(); }
    const Viewport& viewport() const { return stage_->viewport(); }
    Stage& stage() { return *stage_; }
    Juggler& juggler() { return juggler_; }
    RenderBackend& backend() { return *backend_; }
    RenderSupport& renderSupport() { return *support_; }
    TouchProcessor& touchProcessor() { return touches_; }
    // Draw calls of the last frame drawn.
    int lastFrameDrawCalls() const { return support_->lastFrameDrawCalls(); }
    // Window and render-target pixels the last frame filled, and the objects it left out
    // because an opaque picture above hid them.
    double lastFramePixelsFilled() const { return support_->lastFramePixelsFilled(); }
    int lastFrameHidden() const { return support_->lastFrameHidden(); }

    // A render texture of width × height units at `scale` pixels per unit (default: the
    // window's density, so that it is as sharp as the screen).
    std::shared_ptr<RenderTexture> createRenderTexture(float width, float height, float scale = 0);

  private:
    void refitViewport(int drawableWidth, int drawableHeight);
    void wheel(Point stagePoint, float notches);

    std::unique_ptr<RenderBackend> backend_;
    std::shared_ptr<RenderSupport> support_;
    std::shared_ptr<Stage> stage_;
    Juggler juggler_;
    TouchProcessor touches_;
    std::shared_ptr<DisplayObject> root_;
    bool started_ = false;
    bool redrawDue_ = true;
    std::optional<std::uint64_t> lastLook_;
    long framesSkipped_ = 0;
};

}  // namespace platform::display
