#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/display/InputEvent.h"
#include "platform/display/gl/GLBackend.h"
#include "platform/display/gl/GLSurface.h"

union SDL_Event;

namespace platform::display {

// The game's window: a resizable, high-DPI aware SDL window with an OpenGL context and the GL
// backend that draws into it. It turns SDL's events into InputEvents in drawable pixels. When
// there is no display (no X server, no usable GL) open() fails with a reason instead of
// crashing, so that the caller can draw headless.
class Window {
  public:
    using Options = gl::GLSurface::Options;

    // A window of width × height points titled `title`; nullptr with the reason in `error`.
    static std::unique_ptr<Window> open(const std::string& title, int width, int height,
                                        std::string& error);
    static std::unique_ptr<Window> open(const Options& options, std::string& error);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // The backend, while the window still holds it.
    gl::GLBackend* backend() { return backend_.get(); }
    // Hands the backend over (to the display list's engine); it keeps drawing into this window,
    // whose surface it shares.
    std::unique_ptr<gl::GLBackend> takeBackend() { return std::move(backend_); }

    // Every event since the last call. Activation is reported only when it changes: losing
    // focus and then being minimised is one Deactivated.
    std::vector<InputEvent> pollEvents();
    // Translates one SDL event, as pollEvents does (an event made up elsewhere too).
    void translate(const SDL_Event& event, std::vector<InputEvent>& out);

    // The refresh rate of the display the window stands on, in Hz; 0 when unknown.
    int refreshRate() const;
    // The time between two frames for a display of `refreshHz`: one refresh, or 1/60 s when the
    // rate is unknown or implausible (frames never come faster than the screen shows them).
    static double frameIntervalMs(int refreshHz);

    int drawableWidth() const { return surface_->drawableWidth(); }
    int drawableHeight() const { return surface_->drawableHeight(); }
    std::uint32_t sdlWindowId() const;
    const std::shared_ptr<gl::GLSurface>& surface() const { return surface_; }

    // Throws the GL context away and makes a new one, as a lost device would: the next
    // pollEvents reports ContextLost and the backend's pages are gone.
    void simulateContextLoss();

  private:
    Window(std::shared_ptr<gl::GLSurface> surface, std::unique_ptr<gl::GLBackend> backend);
    void translateWindowEvent(const SDL_Event& event, std::vector<InputEvent>& out);
    void setActive(bool active, std::vector<InputEvent>& out);
    void reportResize(std::vector<InputEvent>& out);
    void recreateContext();
    int fingerPointer(std::int64_t fingerId, bool release);
    float mouseScaleX() const;
    float mouseScaleY() const;

    std::shared_ptr<gl::GLSurface> surface_;
    std::unique_ptr<gl::GLBackend> backend_;
    std::uint64_t reportedSerial_ = 0;
    bool active_ = true;
    int reportedWidth_ = 0;
    int reportedHeight_ = 0;
    std::map<std::int64_t, int> fingers_;  // SDL finger id -> pointer id
};

}  // namespace platform::display
