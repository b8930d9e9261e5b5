#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/display/Bitmap.h"
#include "platform/display/Engine.h"
#include "platform/display/Window.h"

namespace platform::display::testing {

// A hidden window of 200 × 256 pixels (one pixel for five stage units) whose GL backend drives
// a started engine. Tests that get no window (no display, no GL 3.3) skip.
class GLScene : public ::testing::Test {
  protected:
    static constexpr int kWidth = 200;
    static constexpr int kHeight = 256;

    void SetUp() override {
        Window::Options options;
        options.title = "gl test";
        options.width = kWidth;
        options.height = kHeight;
        options.hidden = true;
        options.vsync = false;
        std::string error;
        window = Window::open(options, error);
        if (!window) {
            GTEST_SKIP() << "no GL window: " << error;
        }
        if (window->drawableWidth() != kWidth || window->drawableHeight() != kHeight) {
            GTEST_SKIP() << "the drawable is " << window->drawableWidth() << "x"
                         << window->drawableHeight() << ", not " << kWidth << "x" << kHeight;
        }
        std::unique_ptr<gl::GLBackend> owned = window->takeBackend();
        backend = owned.get();
        engine = std::make_unique<Engine>(std::move(owned));
        engine->start();
    }

    void TearDown() override {
        engine.reset();
        window.reset();
    }

    // Draws a frame and reads the window back.
    Bitmap frame() {
        engine->render();
        return backend->readPixels(0);
    }

    // Feeds everything the window reports to the engine.
    void pump() {
        for (const InputEvent& event : window->pollEvents()) {
            engine->handleInput(event);
        }
    }

    std::unique_ptr<Window> window;
    gl::GLBackend* backend = nullptr;
    std::unique_ptr<Engine> engine;
};

// The pixel's colour as 0xRRGGBB.
inline std::uint32_t rgbAt(const Bitmap& bitmap, int x, int y) {
    const std::uint8_t* p = bitmap.pixel(x, y);
    return (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
}

// Whether two 0xRRGGBB colours differ by at most `tolerance` in every channel.
inline ::testing::AssertionResult near(std::uint32_t actual, std::uint32_t expected,
                                       int tolerance = 3) {
    for (int shift : {16, 8, 0}) {
        const int a = static_cast<int>((actual >> shift) & 0xff);
        const int e = static_cast<int>((expected >> shift) & 0xff);
        if (a - e > tolerance || e - a > tolerance) {
            char text[64];
            std::snprintf(text, sizeof text, "0x%06x is not 0x%06x", actual, expected);
            return ::testing::AssertionFailure() << text;
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace platform::display::testing
