/*
 * Converts pixels between the straight alpha of bitmaps and the premultiplied alpha of the GPU,
 * and reads framebuffers back into bitmaps. Both directions work in 8 bits, so a round trip can
 * lose a step. The read-back changes GL state: the read binding and the pack alignment stay as it
 * set them.
 */
#include "platform/display/gl/GLPixels.h"

#include <algorithm>
#include <cstring>

namespace platform::display::gl {
namespace {

// Adding 127 rounds to the nearest value: 200 at alpha 128 gives 25727 / 255 = 100.
std::uint8_t multiply(std::uint8_t channel, std::uint8_t alpha) {
    return static_cast<std::uint8_t>((channel * alpha + 127) / 255);
}

// Alpha must not be 0. 100 at alpha 128 gives 25564 / 128 = 199, and the cap catches channels
// larger than their alpha, whose quotient would not fit a byte.
std::uint8_t divide(std::uint8_t channel, std::uint8_t alpha) {
    return static_cast<std::uint8_t>(std::min(255, (channel * 255 + alpha / 2) / alpha));
}

void unpremultiply(std::vector<std::uint8_t>& pixels) {
    for (size_t i = 0; i < pixels.size(); i += 4) {
        const std::uint8_t alpha = pixels[i + 3];
        // Alpha 0 would divide by zero, and at 255 both forms are equal.
        if (alpha == 0 || alpha == 255) {
            continue;
        }
        for (int c = 0; c < 3; ++c) {
            pixels[i + c] = divide(pixels[i + c], alpha);
        }
    }
}

void flipRows(std::vector<std::uint8_t>& pixels, int width, int height) {
    const size_t stride = static_cast<size_t>(width) * 4;
    std::vector<std::uint8_t> row(stride);
    // With 5 rows this swaps 0 with 4 and 1 with 3; the middle row stays.
    for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
        std::uint8_t* a = pixels.data() + top * stride;
        std::uint8_t* b = pixels.data() + bottom * stride;
        std::memcpy(row.data(), a, stride);
        std::memcpy(a, b, stride);
        std::memcpy(b, row.data(), stride);
    }
}

}  // namespace

std::vector<std::uint8_t> premultipliedPixels(const Bitmap& bitmap) {
    std::vector<std::uint8_t> pixels = bitmap.pixels;
    for (size_t i = 0; i + 3 < pixels.size(); i += 4) {
        const std::uint8_t alpha = pixels[i + 3];
        if (alpha == 255) {
            continue;
        }
        for (int c = 0; c < 3; ++c) {
            pixels[i + c] = multiply(pixels[i + c], alpha);
        }
    }
    return pixels;
}

Bitmap readFramebuffer(GLuint fbo, int width, int height, FramebufferLayout layout) {
    Bitmap bitmap;
    if (width <= 0 || height <= 0) {
        return bitmap;
    }
    bitmap.width = width;
    bitmap.height = height;
    bitmap.pixels.resize(static_cast<size_t>(width) * height * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    if (fbo == 0) {
        glReadBuffer(GL_BACK);
    }
    // The vector has no gaps between rows; an alignment of 8 would pad rows of odd width and write
    // past its end.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bitmap.pixels.data());
    if (layout == FramebufferLayout::Screen) {
        flipRows(bitmap.pixels, width, height);
        for (size_t i = 3; i < bitmap.pixels.size(); i += 4) {
            bitmap.pixels[i] = 255;
        }
    } else {
        unpremultiply(bitmap.pixels);
    }
    return bitmap;
}

}  // namespace platform::display::gl
