#pragma once

#include <epoxy/gl.h>

#include <cstdint>
#include <vector>

#include "platform/display/Bitmap.h"

namespace platform::display::gl {

// Pictures are kept with straight alpha; the GPU blends premultiplied colours.
std::vector<std::uint8_t> premultipliedPixels(const Bitmap& bitmap);

// How a framebuffer's rows and colours are laid out.
enum class FramebufferLayout {
    // What the window shows: GL counts its rows from the bottom, so they are flipped, and its
    // colours are kept as shown with alpha 255 (a window on screen is never see-through).
    Screen,
    // A picture: its first row is the picture's top row, and its premultiplied colours are
    // turned back to straight alpha.
    Picture,
};

// Reads the whole of framebuffer `fbo` (0 = the window's back buffer) as a top-to-bottom
// straight-alpha Bitmap.
Bitmap readFramebuffer(GLuint fbo, int width, int height, FramebufferLayout layout);

}  // namespace platform::display::gl
