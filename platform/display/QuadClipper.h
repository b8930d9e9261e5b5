#pragma once

#include <array>

#include "platform/display/Geometry.h"
#include "platform/display/RenderBackend.h"

namespace platform::display {

// Cuts a quad (already in the pass's units) down to a clip rectangle, so that scrolling lists
// clip without a scissor change or an extra draw call. An axis-aligned quad is cut exactly, its
// texture coordinates and colours interpolated; a turned quad is kept whole unless it lies
// entirely outside. Returns false when nothing of the quad is left to draw.
bool clipQuad(std::array<Vertex, 4>& quad, const Rectangle& clip);

}  // namespace platform::display
