#pragma once

#include "platform/display/QuadVertex.h"

namespace platform::display {

// Cutting a quad that shows a texture into the parts that can show anything. Only an upright
// rectangle in its own space whose texture coordinates run along its edges, in one colour and
// opacity, can be cut: then its parts draw the pixels the whole quad did, every corner at its
// place on the texture, and parts that share an edge share it exactly.
bool canCutQuad(const QuadVertices& quad);

// A rectangle of texture coordinates, 0..1 over the texture, by its edges (so that two that
// meet have the very same edge).
struct TexCoordRect {
    float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
};

// The part of a quad that `canCutQuad` allows where its texture coordinates fall inside
// `visible`; false when nothing of the quad lies there.
bool cutQuad(const QuadVertices& quad, const TexCoordRect& visible, QuadVertices& part);

}  // namespace platform::display
