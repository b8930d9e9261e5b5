#pragma once

#include <cstdint>
#include <memory>
#include <string>

struct SDL_Window;

namespace platform::display::gl {

// The native window and its OpenGL context, shared by the Window (which reads its events) and
// the GL backend (which draws into it), so that neither can outlive the other's resources. It
// keeps SDL's video subsystem initialised while it exists. The context can be thrown away and
// made again (a lost device); every GL object of the old one is gone then, and contextSerial
// tells those that hold some.
class GLSurface {
  public:
    struct Options {
        std::string title = "Zor";
        int width = 540;  // in window points; the drawable may be larger on high-DPI screens
        int height = 960;
        bool hidden = false;
        bool vsync = true;
    };

    // A window with a current OpenGL 3.3 core (or OpenGL ES 3.0) context; nullptr with the
    // reason in `error` when there is no display or no such GL.
    static std::shared_ptr<GLSurface> open(const Options& options, std::string& error);
    ~GLSurface();
    GLSurface(const GLSurface&) = delete;
    GLSurface& operator=(const GLSurface&) = delete;

    SDL_Window* window() const { return window_; }
    // Whether a context exists (only false after a re-creation failed).
    bool hasContext() const { return context_ != nullptr; }
    // OpenGL ES rather than desktop OpenGL.
    bool isGles() const { return gles_; }
    // A short description of the GL in use, for the log.
    const std::string& description() const { return description_; }

    // The drawable's size in pixels, asked of SDL each time (it changes with every resize).
    int drawableWidth() const;
    int drawableHeight() const;
    // The window's size in points, which mouse positions are given in.
    int windowWidth() const;
    int windowHeight() const;

    // Destroys the context and makes a new one; false with the reason when that fails.
    bool recreateContext(std::string& error);
    // Counts the contexts made so far; changes whenever the old context's objects are gone.
    std::uint64_t contextSerial() const { return serial_; }

    void swap();

  private:
    GLSurface() = default;
    bool createContext(std::string& error);
    void destroyContext();

    bool videoReady_ = false;
    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;  // SDL_GLContext
    bool gles_ = false;
    bool vsync_ = true;
    std::string description_;
    std::uint64_t serial_ = 0;
};

}  // namespace platform::display::gl
