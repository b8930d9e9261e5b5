#pragma once

#include <filesystem>
#include <string>

#include "platform/display/Bitmap.h"

namespace platform::display {

// Writes the picture as a PNG file. The file appears whole or not at all (it is written beside
// its place and renamed), so that a watcher never reads half a screenshot. False with the
// reason in `error`.
bool writePng(const Bitmap& bitmap, const std::filesystem::path& path, std::string& error);

}  // namespace platform::display
