#pragma once

#include <string>

#include "platform/display/Bitmap.h"

namespace devserver {

// The bitmap as the bytes of a PNG file (RGBA, 8 bits a channel). The pixels go into stored
// deflate blocks: the pictures are small and need no compression library.
std::string encodePng(const platform::display::Bitmap& bitmap);

}  // namespace devserver
