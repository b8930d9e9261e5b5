/*
 * Opens a window with its GL surface and backend, and turns SDL's event queue into InputEvents
 * measured in drawable pixels. pollEvents drains the queue through translate, which passes window
 * events on to translateWindowEvent, and then checks whether the GL context has changed. The last
 * reported size, context serial and active state are remembered, so that repeated SDL events do
 * not become repeated reports. Finger ids are mapped to small pointer ids that last as long as the
 * touch.
 */
#include "platform/display/Window.h"

#include <SDL.h>

#include <algorithm>

#include "platform/runtime/Log.h"

namespace platform::display {

using platform::runtime::Log;
using platform::runtime::logLine;

std::unique_ptr<Window> Window::open(const std::string& title, int width, int height,
                                     std::string& error) {
    Options options;
    options.title = title;
    options.width = width;
    options.height = height;
    return open(options, error);
}

std::unique_ptr<Window> Window::open(const Options& options, std::string& error) {
    // Refused before a surface is asked for, with the size in the reason.
    if (options.width <= 0 || options.height <= 0) {
        error = logLine("a window of ", options.width, "x", options.height, " cannot be made");
        return nullptr;
    }
    std::shared_ptr<gl::GLSurface> surface = gl::GLSurface::open(options, error);
    if (!surface) {
        return nullptr;
    }
    // The backend gets its own share of the surface, so it can outlive this window after
    // takeBackend(). If it cannot be made, the local share is released on return.
    std::unique_ptr<gl::GLBackend> backend = gl::GLBackend::create(surface, error);
    if (!backend) {
        return nullptr;
    }
    // The constructor is private, which rules out std::make_unique.
    return std::unique_ptr<Window>(new Window(std::move(surface), std::move(backend)));
}

// The reported values are read through surface_, as the parameter has been moved from by then;
// this relies on surface_ being declared before them. They form the baseline, so the opening size
// and first context are not reported as changes.
Window::Window(std::shared_ptr<gl::GLSurface> surface, std::unique_ptr<gl::GLBackend> backend)
    : surface_(std::move(surface)),
      backend_(std::move(backend)),
      reportedSerial_(surface_->contextSerial()),
      reportedWidth_(surface_->drawableWidth()),
      reportedHeight_(surface_->drawableHeight()) {}

Window::~Window() = default;

std::uint32_t Window::sdlWindowId() const {
    return SDL_GetWindowID(surface_->window());
}

int Window::refreshRate() const {
    SDL_DisplayMode mode{};
    // SDL also uses a rate of 0 for unspecified, so failure and an unknown rate look the same to
    // the caller.
    if (SDL_GetWindowDisplayMode(surface_->window(), &mode) != 0) {
        return 0;
    }
    return mode.refresh_rate;
}

double Window::frameIntervalMs(int refreshHz) {
    constexpr int kFallbackHz = 60;
    constexpr int kHighestHz = 500;
    // Both bounds are included. 144 Hz gives about 6.94 ms, while 0 or 1000 falls back to 60 Hz,
    // about 16.67 ms.
    const int hz = refreshHz >= 20 && refreshHz <= kHighestHz ? refreshHz : kFallbackHz;
    return 1000.0 / hz;
}

std::vector<InputEvent> Window::pollEvents() {
    std::vector<InputEvent> events;
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        translate(event, events);
    }
    // A context made anew here, by the backend after a GPU reset, or by whoever owns the surface.
    if (surface_->contextSerial() != reportedSerial_) {
        // Runs after the queue is drained, so a context remade while translating a reset event is
        // reported in the same call. Several remakes between two polls give one ContextLost.
        reportedSerial_ = surface_->contextSerial();
        events.emplace_back(ContextLost{});
    }
    return events;
}

void Window::translate(const SDL_Event& event, std::vector<InputEvent>& out) {
    switch (event.type) {
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            // Touches arrive as finger events; SDL's mouse copies of them would press twice.
            if (event.button.which == SDL_TOUCH_MOUSEID || event.button.button != SDL_BUTTON_LEFT) {
                break;
            }
            // SDL gives mouse positions in window points: with 800 points across 1600 drawable
            // pixels, x = 100 becomes 200.
            const float x = static_cast<float>(event.button.x) * mouseScaleX();
            const float y = static_cast<float>(event.button.y) * mouseScaleY();
            if (event.type == SDL_MOUSEBUTTONDOWN) {
                // The mouse is pointer 0; fingerPointer hands out ids from 1, so the two never
                // clash.
                out.emplace_back(PointerDown{0, x, y});
            } else {
                out.emplace_back(PointerUp{0, x, y});
            }
            break;
        }
        case SDL_MOUSEMOTION:
            if (event.motion.which != SDL_TOUCH_MOUSEID) {
                // Moves without a button held are reported too; the last field tells whether the
                // left button is down.
                out.emplace_back(PointerMove{0, static_cast<float>(event.motion.x) * mouseScaleX(),
                                             static_cast<float>(event.motion.y) * mouseScaleY(),
                                             (event.motion.state & SDL_BUTTON_LMASK) != 0});
            }
            break;
        case SDL_MOUSEWHEEL: {
            // A purely horizontal scroll has y == 0 and is dropped.
            if (event.wheel.which == SDL_TOUCH_MOUSEID || event.wheel.y == 0) {
                break;
            }
            int x = 0;
            int y = 0;
            // The cursor position is in window points as well, so it needs the same scaling as the
            // button events.
            SDL_GetMouseState(&x, &y);
            // With a flipped direction SDL reverses the sign; negating it keeps positive as
            // scrolling away from the user.
            const float notches = static_cast<float>(
                event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y);
            out.emplace_back(Wheel{static_cast<float>(x) * mouseScaleX(),
                                   static_cast<float>(y) * mouseScaleY(), notches});
            break;
        }
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            // Finger positions are fractions of the window, so they are multiplied by the drawable
            // size directly: 0.5 of 1600 is 800.
            const float x = event.tfinger.x * static_cast<float>(drawableWidth());
            const float y = event.tfinger.y * static_cast<float>(drawableHeight());
            // On a lift this also frees the id, yet still returns it, so PointerUp carries the id
            // its PointerDown had.
            const int id = fingerPointer(event.tfinger.fingerId, event.type == SDL_FINGERUP);
            if (event.type == SDL_FINGERDOWN) {
                out.emplace_back(PointerDown{id, x, y});
            } else if (event.type == SDL_FINGERMOTION) {
                // A finger that moves is touching, so the pressed flag is fixed at true.
                out.emplace_back(PointerMove{id, x, y, true});
            } else {
                out.emplace_back(PointerUp{id, x, y});
            }
            break;
        }
        case SDL_KEYDOWN:
            // A held key repeats; the game wants one press.
            if (event.key.repeat == 0) {
                // The name comes from the key symbol, which follows the keyboard layout, not the
                // key's physical place.
                out.emplace_back(KeyDown{SDL_GetKeyName(event.key.keysym.sym)});
            }
            break;
        case SDL_WINDOWEVENT:
            translateWindowEvent(event, out);
            break;
        case SDL_QUIT:
            out.emplace_back(QuitRequested{});
            break;
        case SDL_RENDER_TARGETS_RESET:
        case SDL_RENDER_DEVICE_RESET:
            Log::warning("Window - the device was reset; making a new GL context");
            // Queues no event itself: pollEvents notices the new context serial and reports it.
            recreateContext();
            break;
        default:
            break;
    }
}

void Window::translateWindowEvent(const SDL_Event& event, std::vector<InputEvent>& out) {
    if (event.window.windowID != sdlWindowId()) {
        return;
    }
    switch (event.window.event) {
        // On a desktop a window beside another one is still seen and keeps playing: only a
        // minimised or hidden window is deactivated, not one that lost the focus.
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
            // Activated goes out ahead of any Resized caused by the same event.
            setActive(true, out);
            reportResize(out);
            break;
        // Bypasses reportResize, which would swallow an unchanged size and leave the window
        // without a redraw.
        case SDL_WINDOWEVENT_EXPOSED:
            // What the window showed was lost: the same size, drawn again.
            out.emplace_back(Resized{drawableWidth(), drawableHeight()});
            break;
        case SDL_WINDOWEVENT_HIDDEN:
        case SDL_WINDOWEVENT_MINIMIZED:
            setActive(false, out);
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_FOCUS_LOST:
            break;
        case SDL_WINDOWEVENT_CLOSE:
            // SDL normally sends SDL_QUIT as well when the last window closes, so one close may
            // yield two QuitRequested.
            out.emplace_back(QuitRequested{});
            break;
        default:
            // Sizes, moves to a screen of another density: the drawable may have changed.
            reportResize(out);
            break;
    }
}

void Window::setActive(bool active, std::vector<InputEvent>& out) {
    // active_ starts out true, so the first SHOWN of a new window adds no Activated.
    if (active == active_) {
        return;
    }
    active_ = active;
    if (active) {
        out.emplace_back(Activated{});
    } else {
        out.emplace_back(Deactivated{});
    }
}

void Window::reportResize(std::vector<InputEvent>& out) {
    const int width = drawableWidth();
    const int height = drawableHeight();
    // SDL can announce one resize with several events; the first updates the stored size and the
    // rest stop here.
    if (width == reportedWidth_ && height == reportedHeight_) {
        return;
    }
    reportedWidth_ = width;
    reportedHeight_ = height;
    out.emplace_back(Resized{width, height});
}

void Window::recreateContext() {
    std::string error;
    // Failure is logged and not returned, so callers carry on either way.
    if (!surface_->recreateContext(error)) {
        Log::error(logLine("Window - no new GL context: ", error));
    }
}

void Window::simulateContextLoss() {
    recreateContext();
}

int Window::fingerPointer(std::int64_t fingerId, bool release) {
    int id = 0;
    // A finger already known keeps its id; an unknown one gets an id whatever its event, even a
    // lift.
    if (const auto found = fingers_.find(fingerId); found != fingers_.end()) {
        id = found->second;
    } else {
        // The smallest id no finger holds, so that ids stay small over a long run.
        id = 1;
        // With fingers on 1 and 2, lifting the first frees 1, and the next finger to land takes 1
        // rather than 3.
        while (std::any_of(fingers_.begin(), fingers_.end(),
                           [id](const auto& entry) { return entry.second == id; })) {
            ++id;
        }
        fingers_[fingerId] = id;
    }
    if (release) {
        // Erased only after id was read; a mapping left behind would hold its number for good.
        fingers_.erase(fingerId);
    }
    return id;
}

// Worked out on each call, since the ratio can change when the window moves to a screen of another
// density. A width of 0 points gives 1, which avoids dividing by zero.
float Window::mouseScaleX() const {
    const int points = surface_->windowWidth();
    return points > 0 ? static_cast<float>(drawableWidth()) / static_cast<float>(points) : 1.0f;
}

float Window::mouseScaleY() const {
    const int points = surface_->windowHeight();
    return points > 0 ? static_cast<float>(drawableHeight()) / static_cast<float>(points) : 1.0f;
}

}  // namespace platform::display
