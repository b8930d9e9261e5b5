#pragma once

#include "platform/display/Geometry.h"
#include "platform/display/QuadVertex.h"

namespace platform::display {

// Cuts a quad that shows a texture down to the part that can show anything: where its texture
// coordinates fall inside `visible` (0..1 over the texture; every sample outside it is fully
// transparent). Only an upright rectangle in its own space whose texture coordinates run along
// its edges, in one colour and opacity, is cut: then the cut quad draws exactly the pixels the
// whole one did, and every corner keeps its place on the texture. Any other quad is left whole.
// Returns false when nothing of the quad can show.
bool trimQuadToVisible(QuadVertices& quad, const Rectangle& visible);

}  // namespace platform::display
