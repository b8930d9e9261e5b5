#pragma once

#include <cstdint>
#include <span>

#include "platform/display/Bitmap.h"
#include "platform/display/ColorMatrix.h"

namespace platform::display {

// The drawing device under the display list. The scene graph and the batcher know nothing of
// OpenGL: they turn a frame into passes of batched quads and hand them to a backend. The GL
// backend draws them; the headless backend records them where no GPU is.

// A texture page: an atlas page that pictures are packed into, or a render target. 0 is "none"
// as a texture (untextured quads sample white) and "the window" as a target.
using PageId = std::uint32_t;

// A corner of a quad in the pass's units (stage units for the window), with its texture
// coordinate (0..1 on the page) and its colour as premultiplied 0xAABBGGRR (bytes r, g, b, a in
// memory order).
struct Vertex {
    float x = 0, y = 0;
    float u = 0, v = 0;
    std::uint32_t color = 0xffffffff;
};

enum class Shader : std::uint8_t {
    Textured,        // texture × vertex colour
    ColorMatrix,     // as Textured, then the state's colour matrix on the unpremultiplied colour
    BlurHorizontal,  // a 9-tap gaussian along x with the state's texel step
    BlurVertical,    // the same along y
};

enum class Blend : std::uint8_t { Normal, Add, Multiply, Screen, None };

// Everything that forces a new draw call when it changes.
struct DrawState {
    PageId page = 0;
    Shader shader = Shader::Textured;
    Blend blend = Blend::Normal;
    bool smoothing = true;  // linear filtering of the page; false = nearest
    ColorMatrix matrix;     // for Shader::ColorMatrix
    float blurStep = 0;     // texel step of a blur pass, in page texture coordinates
    // The colour channels of what the shader puts out (premultiplied, after the colour matrix)
    // are multiplied by this before blending; the opacity is left as it is.
    float colorScale = 1;

    bool operator==(const DrawState&) const = default;
};

// Where a pass lands, in the target's pixels. For the window this is the fitted viewport and may
// begin at negative coordinates or overflow the drawable.
struct Viewport {
    float x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Viewport&) const = default;
};

class RenderBackend {
  public:
    virtual ~RenderBackend() = default;

    // Pages. A render target page can be drawn into by a pass and sampled like any other.
    virtual PageId createPage(int width, int height, bool renderTarget) = 0;
    virtual void uploadToPage(PageId page, int x, int y, const Bitmap& bitmap) = 0;
    virtual void destroyPage(PageId page) = 0;
    virtual int maxPageSize() const = 0;

    // The size of the window's drawable in pixels (the headless backend is given one).
    virtual int drawableWidth() const = 0;
    virtual int drawableHeight() const = 0;

    // A pass draws into `target` (0 = the window): the rectangle 0..unitsWidth × 0..unitsHeight
    // of the vertices' space maps onto `viewport`. `clear` fills the target with clearColor
    // (0xRRGGBBAA) first.
    virtual void beginPass(PageId target, const Viewport& viewport, float unitsWidth,
                           float unitsHeight, bool clear, std::uint32_t clearColor) = 0;
    // One draw call: quads of four vertices each, in the order top-left, top-right,
    // bottom-left, bottom-right.
    virtual void draw(const DrawState& state, std::span<const Vertex> quadVertices) = 0;
    virtual void endPass() = 0;
    // Ends the frame (swaps buffers on a window).
    virtual void present() = 0;

    // True once after the GPU context was lost and re-created: every page is gone (their ids
    // are invalid) and whoever owned them creates and fills them again.
    virtual bool takeContextLoss() = 0;

    // The window's current pixels (or a render target's), for screenshots.
    virtual Bitmap readPixels(PageId target) = 0;
};

}  // namespace platform::display
