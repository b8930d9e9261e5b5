/*
 * Opens an SDL window with a GL context, falling back from desktop GL to GL ES, and can later
 * replace the context while keeping the window. Opening starts the video subsystem, rejects
 * drivers that show nothing unless asked for, then tries each profile with a fresh window. Two
 * counters follow the contexts: the surface's own serial, and the process-wide generation that
 * decides whether handles may still delete their objects. Teardown runs in reverse: context,
 * window, video subsystem.
 */
#include "platform/display/gl/GLSurface.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <array>

#include "platform/display/SdlSystemValues.h"
#include "platform/display/gl/GLHandles.h"
#include "platform/runtime/Log.h"

namespace platform::display::gl {

using platform::runtime::Log;
using platform::runtime::logLine;

namespace {

struct Profile {
    // Used in the failure message, not in the request to SDL.
    const char* name;
    int major;
    int minor;
    int mask;
};

// Desktop GL first; GL ES 3 runs the same shaders where only that exists.
constexpr std::array<Profile, 2> kProfiles{{
    {"OpenGL 3.3 core", 3, 3, SDL_GL_CONTEXT_PROFILE_CORE},
    {"OpenGL ES 3.0", 3, 0, SDL_GL_CONTEXT_PROFILE_ES},
}};

// SDL reads these attributes when it creates the window and the context, so this must run before
// both. The reset keeps settings of a previous attempt from carrying over.
void requestProfile(const Profile& profile) {
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, profile.major);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, profile.minor);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, profile.mask);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    // Everything is drawn into an offscreen frame first, so the window needs no depth,
    // stencil or alpha of its own.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
}

// Needs a current context. epoxy reports ten times the major version plus the minor, so 3.3 is 33
// and a 4.6 context passes with 46.
bool versionSuffices() {
    const int version = epoxy_gl_version();
    return epoxy_is_desktop_gl() ? version >= 33 : version >= 30;
}

}  // namespace

std::shared_ptr<GLSurface> GLSurface::open(const Options& options, std::string& error) {
    // The constructor is private, so make_shared cannot reach it. From here on, an early return
    // leaves the clean-up to the destructor.
    std::shared_ptr<GLSurface> surface(new GLSurface());
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = logLine("no video: ", SDL_GetError());
        return nullptr;
    }
    // Set after success alone, so that the destructor does not quit a subsystem this surface never
    // started.
    surface->videoReady_ = true;
    // With no display SDL falls back to a driver that shows nothing; a window there would draw
    // unseen. Only a caller that asks for such a driver by name gets one.
    if (const char* driver = SDL_GetCurrentVideoDriver(); driver != nullptr) {
        const std::string chosen = driver;
        const char* asked = SDL_getenv("SDL_VIDEODRIVER");
        // With SDL_VIDEODRIVER unset, "offscreen" is refused; with it set to "Offscreen" the
        // driver is accepted, as the comparison ignores case.
        if ((chosen == "offscreen" || chosen == "dummy") &&
            (asked == nullptr || SDL_strcasecmp(asked, driver) != 0)) {
            error = logLine("no X11 or Wayland server answers; SDL found only its '", chosen,
                            "' driver");
            return nullptr;
        }
    }
    runtime::SystemInfo::setDisplayReader(&addSdlSystemValues);
    // Must be set before createContext, which reads it for the swap interval; recreateContext
    // relies on the same stored value.
    surface->vsync_ = options.vsync;

    const Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI |
                         (options.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN);
    std::string failures;
    // The window is made anew for each profile because its pixel format is chosen from the
    // attributes at creation.
    for (const Profile& profile : kProfiles) {
        requestProfile(profile);
        surface->window_ =
            SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             options.width, options.height, flags);
        std::string reason;
        if (surface->window_ == nullptr) {
            reason = SDL_GetError();
        } else if (surface->createContext(reason)) {
            Log::info(logLine("GLSurface - open(", options.width, "x", options.height, ", ",
                              surface->description_, ", drawable ", surface->drawableWidth(), "x",
                              surface->drawableHeight(), ", video ", SDL_GetCurrentVideoDriver(),
                              ")"));
            return surface;
        } else {
            // A failed createContext has already deleted its context, so just the window is left.
            // Clearing the pointer keeps the destructor from destroying it a second time if the
            // last profile fails too.
            SDL_DestroyWindow(surface->window_);
            surface->window_ = nullptr;
        }
        // When both profiles fail, the text reads "OpenGL 3.3 core: reason; OpenGL ES 3.0:
        // reason".
        failures += logLine(failures.empty() ? "" : "; ", profile.name, ": ", reason);
    }
    error = failures;
    return nullptr;
}

// Also runs for a half-opened surface, so each step checks that its resource exists. The context
// goes first because it is tied to the window, and both need the video subsystem.
GLSurface::~GLSurface() {
    destroyContext();
    if (window_ != nullptr) {
        SDL_DestroyWindow(window_);
    }
    if (videoReady_) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
}

// Works on a local context and stores it in `context_` after the last check, so a failure leaves
// the members unchanged.
bool GLSurface::createContext(std::string& error) {
    SDL_GLContext context = SDL_GL_CreateContext(window_);
    if (context == nullptr) {
        error = SDL_GetError();
        return false;
    }
    // The version checks and glGetString below ask the current context, so it has to be made
    // current first.
    if (SDL_GL_MakeCurrent(window_, context) != 0) {
        error = SDL_GetError();
        SDL_GL_DeleteContext(context);
        return false;
    }
    if (!versionSuffices()) {
        const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
        // The version string belongs to the context, so the message is built before the context is
        // deleted.
        error = logLine("the context offers only ", version != nullptr ? version : "an unknown GL");
        SDL_GL_DeleteContext(context);
        return false;
    }
    context_ = context;
    ++serial_;
    // Must come before objects are made in this context, or their handles would carry the old
    // generation and never delete them.
    startContextGeneration();
    gles_ = !epoxy_is_desktop_gl();
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    description_ =
        logLine(version != nullptr ? version : "?", " on ", renderer != nullptr ? renderer : "?");
    // A driver may refuse vsync; that is logged and the context is still used. A refusal to turn
    // it off is ignored.
    if (SDL_GL_SetSwapInterval(vsync_ ? 1 : 0) != 0 && vsync_) {
        Log::info(logLine("GLSurface - no vsync: ", SDL_GetError()));
    }
    return true;
}

// Without a context this does nothing, so the generation stays put. Handles released before this
// call delete their objects; those released later just forget them.
void GLSurface::destroyContext() {
    if (context_ == nullptr) {
        return;
    }
    SDL_GL_MakeCurrent(window_, nullptr);
    SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
    context_ = nullptr;
    // The names handed out by the old context mean nothing now; no handle may delete them.
    startContextGeneration();
}

// The window survives either way. After a failure there is no context, but the call can be
// repeated, since destroyContext then returns at once.
bool GLSurface::recreateContext(std::string& error) {
    destroyContext();
    if (createContext(error)) {
        Log::info(logLine("GLSurface - recreateContext(", description_, ")"));
        return true;
    }
    // createContext raises the serial only when it succeeds. Raising it here takes it from 1 to 2
    // on failure as well, so holders of old objects notice the loss.
    ++serial_;  // the old objects are gone even though no new context came
    Log::error(logLine("GLSurface - recreateContext(): ", error));
    return false;
}

int GLSurface::drawableWidth() const {
    int width = 0;
    int height = 0;
    SDL_GL_GetDrawableSize(window_, &width, &height);
    return width;
}

int GLSurface::drawableHeight() const {
    int width = 0;
    int height = 0;
    SDL_GL_GetDrawableSize(window_, &width, &height);
    return height;
}

int GLSurface::windowWidth() const {
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(window_, &width, &height);
    return width;
}

int GLSurface::windowHeight() const {
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(window_, &width, &height);
    return height;
}

void GLSurface::swap() {
    // After a failed re-creation there is no context to present from, so the call does nothing.
    if (context_ != nullptr) {
        SDL_GL_SwapWindow(window_);
    }
}

}  // namespace platform::display::gl
