/*
 * Cuts a quad to a clip rectangle on the CPU. clipQuad settles quads wholly outside or wholly
 * inside by their bounding box, and recomputes corners only for an upright quad that crosses an
 * edge. There bilinear supplies position, texture coordinates and colour for each clamped corner.
 */
#include "platform/display/QuadClipper.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace platform::display {
namespace {

bool nearlyEqual(float a, float b) {
    return std::fabs(a - b) < 1e-4f;
}

std::uint32_t lerpColor(std::uint32_t from, std::uint32_t to, float t) {
    std::uint32_t out = 0;
    // Each of the four bytes is blended by itself, so the channel order does not matter.
    for (int shift = 0; shift < 32; shift += 8) {
        const float a = static_cast<float>((from >> shift) & 0xff);
        const float b = static_cast<float>((to >> shift) & 0xff);
        const auto value = static_cast<std::uint32_t>(std::lround(a + (b - a) * t));
        out |= std::min<std::uint32_t>(value, 255) << shift;
    }
    return out;
}

// The vertex attributes at (s, t) across the quad, 0..1 along its top edge and its left edge.
Vertex bilinear(const std::array<Vertex, 4>& q, float s, float t) {
    const auto lerp = [](float a, float b, float f) { return a + (b - a) * f; };
    Vertex v;
    // One edge per axis is enough for the position, because clipQuad calls this only for
    // axis-aligned quads.
    v.x = lerp(q[0].x, q[1].x, s);
    v.y = lerp(q[0].y, q[2].y, t);
    v.u = lerp(lerp(q[0].u, q[1].u, s), lerp(q[2].u, q[3].u, s), t);
    v.v = lerp(lerp(q[0].v, q[1].v, s), lerp(q[2].v, q[3].v, s), t);
    v.color =
        lerpColor(lerpColor(q[0].color, q[1].color, s), lerpColor(q[2].color, q[3].color, s), t);
    return v;
}

}  // namespace

bool clipQuad(std::array<Vertex, 4>& quad, const Rectangle& clip) {
    float minX = quad[0].x, maxX = quad[0].x, minY = quad[0].y, maxY = quad[0].y;
    for (const Vertex& v : quad) {
        minX = std::min(minX, v.x);
        maxX = std::max(maxX, v.x);
        minY = std::min(minY, v.y);
        maxY = std::max(maxY, v.y);
    }
    // Touching counts as outside: a quad that ends at x = 100 is dropped when the clip starts at
    // 100.
    if (maxX <= clip.left() || minX >= clip.right() || maxY <= clip.top() ||
        minY >= clip.bottom()) {
        return false;
    }
    if (minX >= clip.left() && maxX <= clip.right() && minY >= clip.top() &&
        maxY <= clip.bottom()) {
        return true;
    }
    const bool axisAligned = nearlyEqual(quad[0].y, quad[1].y) &&
                             nearlyEqual(quad[2].y, quad[3].y) &&
                             nearlyEqual(quad[0].x, quad[2].x) && nearlyEqual(quad[1].x, quad[3].x);
    // The spans keep their sign, so a mirrored quad still maps to 0..1; a zero span is turned away
    // before the divisions below.
    const float spanX = quad[1].x - quad[0].x;
    const float spanY = quad[2].y - quad[0].y;
    if (!axisAligned || spanX == 0 || spanY == 0) {
        return true;
    }
    // Every new corner is interpolated from all four old ones, so they are copied before the loop
    // overwrites them.
    const std::array<Vertex, 4> original = quad;
    for (Vertex& v : quad) {
        // For a quad from x = 0 to 100 and a clip from 25 to 200, the left corners move to 25,
        // which gives s = 0.25; a u running from 0 to 1 then starts at 0.25.
        const float x = std::clamp(v.x, clip.left(), clip.right());
        const float y = std::clamp(v.y, clip.top(), clip.bottom());
        v = bilinear(original, (x - original[0].x) / spanX, (y - original[0].y) / spanY);
    }
    return true;
}

}  // namespace platform::display
