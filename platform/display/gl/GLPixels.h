#pragma once

#include <epoxy/gl.h>

#include <cstdint>
#include <vector>

#include "platform/display/Bitmap.h"

namespace platform::display::gl {

// Pictures are kept with straight alpha; the GPU blends premultiplied colours.
std::vector<std::uint8_t> premultipliedPixels(const Bitmap& bitmap);

// Reads the whole of framebuffer `fbo` as a top-to-bottom straight-alpha Bitmap. 0 is the
// window's back buffer: GL counts its rows from the bottom, so they are flipped, and its colours
// are kept as shown with alpha 255 (a window on screen is never see-through). Any other
// framebuffer has a texture attached, whose first row is the picture's top row, with
// premultiplied colours that are turned back to straight alpha.
Bitmap readFramebuffer(GLuint fbo, int width, int height);

}  // namespace platform::display::gl
