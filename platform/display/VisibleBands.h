#pragma once

#include <vector>

#include "platform/display/Bitmap.h"
#include "platform/display/Texture.h"

namespace platform::display {

// Texels a band may draw in vain before it is worth a quad of its own to leave them out.
inline constexpr int kWasteAllowed = 256;

// Rectangles of the picture `within` a bitmap, in its own pixels, from the top down and apart,
// outside of which every sample of the picture is fully transparent, however it is filtered
// (a sample blends the texels within one texel of it): the pixels that are not fully
// transparent and one texel around them, in bands of whole rows, each as wide as its rows need.
// A band ends where going on would draw more in vain than another quad costs: more than
// kWasteAllowed texels that show nothing, or a sixteenth of the band. None for a picture with
// nothing to see.
std::vector<Texture::Region> findVisibleBands(const Bitmap& bitmap, const Texture::Region& within);

}  // namespace platform::display
