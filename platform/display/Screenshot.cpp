/*
 * Checks the bitmap, wraps its pixels in an SDL surface, saves that under a temporary name and
 * renames the result into place.
 */
#include "platform/display/Screenshot.h"

#include <SDL.h>
#include <SDL_image.h>

#include <memory>
#include <system_error>

#include "platform/display/SdlSurface.h"
#include "platform/runtime/Log.h"

namespace platform::display {

using platform::runtime::logLine;

bool writePng(const Bitmap& bitmap, const std::filesystem::path& path, std::string& error) {
    static const bool codecs = IMG_Init(IMG_INIT_PNG) != 0;  // once; the flags need no undo
    (void)codecs;
    // Rows are tightly packed at 4 bytes a pixel, so a buffer shorter than width × height × 4
    // would be read past its end. Widening to size_t first keeps the product from overflowing int.
    if (bitmap.empty() ||
        bitmap.pixels.size() < static_cast<size_t>(bitmap.width) * bitmap.height * 4) {
        error = "the picture is empty";
        return false;
    }
    // SDL only reads through the pointer, although the signature takes it as writable.
    const SurfacePtr surface(SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<std::uint8_t*>(bitmap.pixels.data()), bitmap.width, bitmap.height, 32,
        bitmap.width * 4, SDL_PIXELFORMAT_RGBA32));
    if (!surface) {
        error = SDL_GetError();
        return false;
    }
    std::filesystem::path partial = path;
    // Appends to the whole name, so shot.png becomes shot.png.partial in the same directory.
    partial += ".partial";
    if (IMG_SavePNG(surface.get(), partial.string().c_str()) != 0) {
        error = logLine("cannot write ", partial.string(), ": ", IMG_GetError());
        std::error_code ignored;
        std::filesystem::remove(partial, ignored);
        return false;
    }
    std::error_code failed;
    std::filesystem::rename(partial, path, failed);
    if (failed) {
        error = logLine("cannot move ", partial.string(), " to ", path.string(), ": ",
                        failed.message());
        // The message is already composed, so the error code can be reused here.
        std::filesystem::remove(partial, failed);
        return false;
    }
    return true;
}

}  // namespace platform::display
