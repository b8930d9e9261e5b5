/*
 * Turns PNG and JPEG data into tightly packed RGBA bitmaps and saves bitmaps as PNG through SDL
 * and SDL_image. Files and memory buffers are both wrapped in an SDL stream and meet in
 * decodeStream, which loads a surface and has bitmapFromSurface convert and copy it. Failed checks
 * and SDL calls on the way are logged and come back as nullopt or false.
 */
#include "platform/display/ImageDecoder.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstring>
#include <memory>
#include <string>

#include "platform/display/SdlSurface.h"
#include "platform/runtime/Log.h"

namespace platform::display {
namespace {

using platform::runtime::Log;
using platform::runtime::logLine;

// The codecs are loaded on first use; IMG_Init does not stack, so it runs once per process.
void ensureCodecs() {
    // The static's initialiser runs once even if several threads get here together; later calls
    // skip it.
    static const bool initialised = [] {
        IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
        return true;
    }();
    (void)initialised;
}

// Copies a decoded surface of any format into an RGBA bitmap. Palettes, colour keys and
// alpha-less formats all become plain RGBA with straight alpha.
std::optional<Bitmap> bitmapFromSurface(SDL_Surface* decoded) {
    SurfacePtr rgba(SDL_ConvertSurfaceFormat(decoded, SDL_PIXELFORMAT_RGBA32, 0));
    if (!rgba) {
        return std::nullopt;
    }
    Bitmap bitmap;
    bitmap.width = rgba->w;
    bitmap.height = rgba->h;
    bitmap.pixels.resize(static_cast<size_t>(rgba->w) * rgba->h * 4);
    // Some surfaces, such as RLE-encoded ones, have valid pixels only while they are locked.
    const bool locked = SDL_MUSTLOCK(rgba.get()) != 0;
    if (locked) {
        SDL_LockSurface(rgba.get());
    }
    const auto* source = static_cast<const std::uint8_t*>(rgba->pixels);
    const size_t rowBytes = static_cast<size_t>(rgba->w) * 4;
    for (int row = 0; row < rgba->h; ++row) {
        // Rows are copied one by one because the pitch, the bytes from one row to the next, may
        // exceed the width times 4. A row 3 pixels wide holds 12 bytes, yet the next one may start
        // further on.
        std::memcpy(bitmap.pixel(0, row), source + static_cast<size_t>(row) * rgba->pitch,
                    rowBytes);
    }
    if (locked) {
        SDL_UnlockSurface(rgba.get());
    }
    return bitmap;
}

std::optional<Bitmap> decodeStream(SDL_RWops* stream, const std::string& what) {
    ensureCodecs();
    // Both callers pass the stream on unchecked, so a failed open arrives here as null.
    if (stream == nullptr) {
        Log::warning(logLine("ImageDecoder - decode(", what, "): cannot open: ", SDL_GetError()));
        return std::nullopt;
    }
    SurfacePtr decoded(IMG_Load_RW(stream, 1));  // closes the stream
    if (!decoded) {
        Log::warning(logLine("ImageDecoder - decode(", what, "): not a picture: ", IMG_GetError()));
        return std::nullopt;
    }
    auto bitmap = bitmapFromSurface(decoded.get());
    if (!bitmap) {
        Log::warning(
            logLine("ImageDecoder - decode(", what, "): cannot convert: ", SDL_GetError()));
    }
    return bitmap;
}

}  // namespace

std::optional<Bitmap> ImageDecoder::decodeFile(const std::filesystem::path& path) {
    std::error_code error;
    // The error_code overload reports a failed lookup as false instead of throwing, so a directory
    // or an unreachable path also ends up as missing.
    if (!std::filesystem::is_regular_file(path, error)) {
        Log::warning(logLine("ImageDecoder - decodeFile(", path.string(), "): missing"));
        return std::nullopt;
    }
    return decodeStream(SDL_RWFromFile(path.string().c_str(), "rb"), path.string());
}

std::optional<Bitmap> ImageDecoder::decodeMemory(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) {
        Log::warning("ImageDecoder - decodeMemory(): no data");
        return std::nullopt;
    }
    // The stream reads the caller's bytes in place, which works because decodeStream closes it
    // before returning.
    return decodeStream(SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size())),
                        logLine(bytes.size(), " bytes"));
}

bool ImageDecoder::encodePng(const Bitmap& bitmap, const std::filesystem::path& path) {
    ensureCodecs();
    // SDL cannot see how long the vector is: a 10 x 10 bitmap needs 400 bytes, and a shorter one
    // would be read past its end.
    if (bitmap.empty() ||
        bitmap.pixels.size() < static_cast<size_t>(bitmap.width) * bitmap.height * 4) {
        Log::warning(logLine("ImageDecoder - encodePng(", path.string(), "): empty picture"));
        return false;
    }
    // SDL only reads through the pointer here, although the signature takes it as writable.
    SurfacePtr surface(SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<std::uint8_t*>(bitmap.pixels.data()), bitmap.width, bitmap.height, 32,
        bitmap.width * 4, SDL_PIXELFORMAT_RGBA32));
    // The surface borrows the bitmap's pixels, so freeing it leaves them alone.
    if (!surface) {
        Log::warning(logLine("ImageDecoder - encodePng(", path.string(), "): ", SDL_GetError()));
        return false;
    }
    if (IMG_SavePNG(surface.get(), path.string().c_str()) != 0) {
        Log::warning(logLine("ImageDecoder - encodePng(", path.string(), "): ", IMG_GetError()));
        return false;
    }
    return true;
}

}  // namespace platform::display
