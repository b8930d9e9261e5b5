#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/display/Batcher.h"
#include "platform/display/Geometry.h"
#include "platform/display/Matrix.h"
#include "platform/display/QuadVertex.h"
#include "platform/display/RenderBackend.h"
#include "platform/display/RenderTargetPool.h"
#include "platform/display/RenderTexture.h"
#include "platform/display/TextureCache.h"

namespace platform::display {

class DisplayObject;
class DisplayObjectContainer;
class Texture;

// Where a pass draws and how its units map to pixels.
struct RenderPass {
    PageId target = 0;     // 0 = the window
    Viewport viewport;     // in the target's pixels
    float unitsWidth = 0;  // the units that span the viewport
    float unitsHeight = 0;
    float pixelsPerUnit = 1;  // physical pixels of the target per unit
    float contentScale = 1;   // the pixel density text is rasterised for (the window's)
};

// Draws display trees through a RenderBackend; shared by every backend. It walks the visible
// tree with the current transformation, opacity, blend mode and clip, turns objects into quads
// and batches them, runs filter passes into pooled render targets, keeps the texture atlas and
// the render textures, and rebuilds all of them after a lost GPU context.
class RenderSupport : public std::enable_shared_from_this<RenderSupport> {
  public:
    explicit RenderSupport(RenderBackend& backend);
    ~RenderSupport();
    RenderSupport(const RenderSupport&) = delete;
    RenderSupport& operator=(const RenderSupport&) = delete;

    RenderBackend& backend() { return backend_; }
    TextureCache& textures() { return textures_; }

    // One frame: the tree under `root` onto the window, cleared to 0xRRGGBB first, then present.
    void renderFrame(DisplayObject& root, const Viewport& viewport, float unitsWidth,
                     float unitsHeight, std::uint32_t clearColor);
    // A summary of everything that the frame renderFrame would draw with the same arguments
    // shows: what is seen of every object (what an opaque cover hides is left out, as drawing
    // leaves it out), its place, opacity, blending, filter, picture, colours and text. Two equal
    // values draw the same pixels, so a frame whose value did not change need not be drawn.
    std::uint64_t frameLook(DisplayObject& root, const Viewport& viewport, float unitsWidth,
                            float unitsHeight, std::uint32_t clearColor);
    // Draw calls of the last frame.
    int lastFrameDrawCalls() const { return lastFrameDrawCalls_; }
    // Target pixels covered by the quads of the last frame, over every pass: how much filling
    // the frame cost (a full window counts once per time it is painted over).
    double lastFramePixelsFilled() const { return lastFramePixelsFilled_; }
    // Objects the last frame left out because an opaque picture above hid them completely.
    int lastFrameHidden() const { return lastFrameHidden_; }
    // Leaving out what an opaque picture hides is on unless turned off (to measure its gain).
    void setCoverCulling(bool on) { coverCulling_ = on; }
    // Drawing a picture's quad only over the part of the picture that has visible pixels (its
    // transparent margins left out) is on unless turned off (to measure its gain).
    void setMarginTrimming(bool on) { marginTrimming_ = on; }
    // A see-through black quad over everything drawn below it in the window, on an opaque cover,
    // darkens all of it alike: instead of drawing it, the colours of what lies below are scaled.
    // On unless turned off (to measure its gain). What lies below is then kept in 8 bits at its
    // darker level, so where several see-through layers overlap, a pixel can come out two levels
    // off the drawn shade (a few pixels of a screen under an alert).
    void setShadeFolding(bool on) { shadeFolding_ = on; }
    // Shades the last frame left out because their darkening was folded into what lay below.
    int lastFrameShadesFolded() const { return lastFrameShadesFolded_; }
    // Rebuilds pages and render textures when the backend reports a lost context.
    void recoverIfContextLost();
    // Packs a picture into the atlas ahead of the frame that first draws it, so that frame
    // does not pay for its upload. False when it cannot be packed (empty, or too large).
    bool prepare(const Texture& texture);

    // A render texture of width × height units at `scale` pixels per unit.
    std::shared_ptr<RenderTexture> createRenderTexture(float width, float height, float scale);

    // --- used by display objects while they draw ---

    // Draws a child in the current space: its transformation, opacity, blend mode and filter.
    void renderChild(DisplayObject& child, float parentAlpha);
    // Draws `object` placed by `matrix` with opacity `alpha` (its filter and blend included).
    void renderObject(DisplayObject& object, const Matrix& matrix, float alpha);
    // An untextured quad, in the current object's space.
    void drawSolidQuad(const QuadVertices& quad, float alpha);
    // A quad showing a texture; `snap` puts it on whole device pixels (text).
    void drawTexturedQuad(const QuadVertices& quad, float alpha, const Texture& texture,
                          bool smoothing, bool snap = false);
    void drawRenderTextureQuad(const QuadVertices& quad, float alpha, RenderTexture& texture,
                               bool smoothing);
    // A quad sampling a page region with the given state (its blend mode becomes the current).
    void drawPageQuad(const QuadVertices& quad, float alpha, const PageRegion& region,
                      DrawState state);

    // Limits drawing to a rectangle of the current object's space until popClip.
    void pushClip(const Rectangle& localRect);
    void popClip();
    // The drawable area of the current pass in its units: the pass cut down by the clip.
    Rectangle clipBounds() const;

    // From the current object's space into the pass's units.
    const Matrix& modelView() const { return modelView_; }
    void setModelView(const Matrix& matrix) { modelView_ = matrix; }
    float pixelsPerUnit() const { return pass().pixelsPerUnit; }
    float contentScale() const { return pass().contentScale; }

    // Passes: the current pass is suspended while another one draws into a render target.
    void pushPass(const RenderPass& pass, bool clear, std::uint32_t clearColor);
    void popPass();
    // A render-target page for a filter, taken until the frame ends.
    PageId acquireTargetPage(int width, int height) { return targets_.acquire(width, height); }

    // Single-quad objects drawn while set use this shader (a colour filter applied in place).
    void setShaderOverride(std::optional<DrawState> state) { shaderOverride_ = std::move(state); }

    // --- used by RenderTexture ---
    void drawIntoTexture(RenderTexture& texture, DisplayObject& object, const Matrix& matrix);
    void clearTexture(RenderTexture& texture, std::uint32_t rgba);
    void releaseRenderTexture(RenderTexture& texture);

  private:
    class LookHash;
    void lookOfChild(const DisplayObject& child, const Matrix& parent, float parentAlpha,
                     LookHash& hash);
    // Finds, from the topmost down, an object that alone hides all of `area` (stage units).
    const DisplayObject* findCover(const DisplayObjectContainer& container, const Rectangle& area,
                                   const DisplayObject& stage);
    struct ActivePass {
        RenderPass pass;
        Matrix savedModelView;
        std::vector<Rectangle> clips;  // in the pass's units
    };

    const RenderPass& pass() const;
    DrawState baseState(PageId page, bool smoothing) const;
    // `snapAt`, when given, is the point of the quad's space put on a whole device pixel (the
    // quad moves with it).
    void emitQuad(const QuadVertices& quad, float alpha, const PageRegion& region,
                  const DrawState& state, std::optional<Point> snapAt,
                  std::optional<Point> fixedTexCoord = {});
    // Folds a shade into the held calls below it when that draws the same pixels; `out` is the
    // quad in the window's units.
    bool foldShade(const std::array<Vertex, 4>& out, const DrawState& state);
    // Draws the held calls of the window now (before anything they sample can change).
    void releaseHeld();
    // Whether a transparent pixel drawn with `state` leaves the target as it was.
    static bool transparentLeavesTarget(const DrawState& state);
    RenderPass textureTarget(const RenderTexture& texture) const;
    void sweepRenderTextures();

    RenderBackend& backend_;
    TextureCache textures_;
    RenderTargetPool targets_;
    Batcher batcher_;
    std::vector<ActivePass> passes_;
    std::vector<std::weak_ptr<RenderTexture>> renderTextures_;
    Matrix modelView_;
    Blend blend_ = Blend::Normal;
    std::optional<DrawState> shaderOverride_;
    PageId lastAtlasPage_ = 0;
    int lastFrameDrawCalls_ = 0;
    double pixelsFilled_ = 0;
    double lastFramePixelsFilled_ = 0;
    int hidden_ = 0;
    int lastFrameHidden_ = 0;
    // The topmost object that hides the whole window in this frame, the containers that hold
    // it, and whether drawing has reached it: what lies below it is not drawn.
    const DisplayObject* cover_ = nullptr;
    std::vector<const DisplayObject*> coverPath_;
    bool coverReached_ = false;
    bool coverCulling_ = true;
    bool marginTrimming_ = true;
    bool shadeFolding_ = true;
    // While the window's calls are held: the cover's bounds, the bounds of every quad held, and
    // whether the holding is paused for another pass.
    Rectangle coverBounds_;
    std::optional<Rectangle> heldBounds_;
    // Whether every quad held draws the same when its colour is scaled, and whether the cover
    // (opaque all over) is being drawn.
    bool heldFoldable_ = true;
    bool drawingCover_ = false;
    bool holdPaused_ = false;
    int shadesFolded_ = 0;
    int lastFrameShadesFolded_ = 0;
    std::uint64_t renderTextureFrames_ = 0;
};

}  // namespace platform::display
