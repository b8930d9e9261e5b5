#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

#include "platform/display/Bitmap.h"

namespace platform::display {

// Reads PNG and JPEG pictures into straight-alpha RGBA bitmaps and writes bitmaps back as PNG.
// Needs no window: decoding works before (or without) any video initialisation.
class ImageDecoder {
  public:
    // The picture in the file, or nullopt with a log line when it is missing or does not decode.
    static std::optional<Bitmap> decodeFile(const std::filesystem::path& path);
    // The picture held in `bytes` (a whole PNG or JPEG file), or nullopt with a log line.
    static std::optional<Bitmap> decodeMemory(std::span<const std::uint8_t> bytes);
    // Writes the bitmap as a PNG file; false with a log line when it cannot.
    static bool encodePng(const Bitmap& bitmap, const std::filesystem::path& path);
};

}  // namespace platform::display
