/*
 * Cuts a one-colour upright quad down to the part whose texture coordinates fall in a given
 * rectangle. The overlap is found separately along u and v as a pair of fractions of the quad's
 * edges, and positions and texture coordinates are then interpolated by those same fractions.
 * Nothing is kept between calls, and cutQuad relies on the caller having asked canCutQuad first.
 */
#include "platform/display/QuadTrimmer.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace platform::display {
namespace {

// The part of 0..1 where from + f × (to − from) lies within lo..hi; none when it is empty.
std::optional<std::pair<float, float>> spanWithin(float from, float to, float lo, float hi) {
    // A constant coordinate would divide by zero below; it lies inside for its whole length or
    // nowhere.
    if (from == to) {
        return from >= lo && from <= hi ? std::optional(std::pair(0.0f, 1.0f)) : std::nullopt;
    }
    float start = (lo - from) / (to - from);
    float end = (hi - from) / (to - from);
    // A mirrored quad runs backwards: from 1 to 0 with 0.25..0.5 visible gives 0.75 and 0.5,
    // swapped to 0.5..0.75.
    if (start > end) {
        std::swap(start, end);
    }
    start = std::max(start, 0.0f);
    end = std::min(end, 1.0f);
    // Merely touching counts as empty, so no quad without width or height comes out: 0..0.5
    // against 0.5..1 gives 1 and 1.
    if (start >= end) {
        return std::nullopt;
    }
    return std::pair(start, end);
}

// The value a fraction f of the way from `from` to `to`; the ends exactly as they were.
float along(float from, float to, float f) {
    // Computing the ends could round them, moving an edge that was not cut.
    if (f <= 0) {
        return from;
    }
    if (f >= 1) {
        return to;
    }
    return from + f * (to - from);
}

}  // namespace

bool canCutQuad(const QuadVertices& q) {
    const QuadVertex& topLeft = q[static_cast<int>(Corner::TopLeft)];
    const QuadVertex& topRight = q[static_cast<int>(Corner::TopRight)];
    const QuadVertex& bottomLeft = q[static_cast<int>(Corner::BottomLeft)];
    const QuadVertex& bottomRight = q[static_cast<int>(Corner::BottomRight)];
    // The comparisons are exact because cutQuad takes each edge from one corner only. Mirrored
    // quads pass, as no direction is required.
    const bool upright = topLeft.x == bottomLeft.x && topRight.x == bottomRight.x &&
                         topLeft.y == topRight.y && bottomLeft.y == bottomRight.y;
    const bool texturedAlongEdges = topLeft.u == bottomLeft.u && topRight.u == bottomRight.u &&
                                    topLeft.v == topRight.v && bottomLeft.v == bottomRight.v;
    // Corner colours are interpolated across the quad's two triangles: a cut quad has other
    // triangles, so only a quad of one colour is sure to look the same.
    const bool oneColour = std::all_of(q.begin(), q.end(), [&](const QuadVertex& corner) {
        return corner.rgb == topLeft.rgb && corner.alpha == topLeft.alpha;
    });
    return upright && texturedAlongEdges && oneColour;
}

bool cutQuad(const QuadVertices& quad, const TexCoordRect& visible, QuadVertices& part) {
    const QuadVertex& topLeft = quad[static_cast<int>(Corner::TopLeft)];
    const QuadVertex& topRight = quad[static_cast<int>(Corner::TopRight)];
    const QuadVertex& bottomLeft = quad[static_cast<int>(Corner::BottomLeft)];
    const auto across = spanWithin(topLeft.u, topRight.u, visible.u0, visible.u1);
    const auto down = spanWithin(topLeft.v, bottomLeft.v, visible.v0, visible.v1);
    // `part` is left untouched here.
    if (!across || !down) {
        return false;
    }
    // With x 0..200, u 0..1 and 0.25..0.75 visible, the part gets x 50..150 and u 0.25..0.75.
    const float left = along(topLeft.x, topRight.x, across->first);
    const float right = along(topLeft.x, topRight.x, across->second);
    const float uLeft = along(topLeft.u, topRight.u, across->first);
    const float uRight = along(topLeft.u, topRight.u, across->second);
    const float top = along(topLeft.y, bottomLeft.y, down->first);
    const float bottom = along(topLeft.y, bottomLeft.y, down->second);
    const float vTop = along(topLeft.v, bottomLeft.v, down->first);
    const float vBottom = along(topLeft.v, bottomLeft.v, down->second);
    // Brings colour and opacity along; the loops below replace every position and texture
    // coordinate.
    part = quad;
    for (const Corner corner : {Corner::TopLeft, Corner::BottomLeft}) {
        part[static_cast<int>(corner)].x = left;
        part[static_cast<int>(corner)].u = uLeft;
    }
    for (const Corner corner : {Corner::TopRight, Corner::BottomRight}) {
        part[static_cast<int>(corner)].x = right;
        part[static_cast<int>(corner)].u = uRight;
    }
    for (const Corner corner : {Corner::TopLeft, Corner::TopRight}) {
        part[static_cast<int>(corner)].y = top;
        part[static_cast<int>(corner)].v = vTop;
    }
    for (const Corner corner : {Corner::BottomLeft, Corner::BottomRight}) {
        part[static_cast<int>(corner)].y = bottom;
        part[static_cast<int>(corner)].v = vBottom;
    }
    return true;
}

}  // namespace platform::display
