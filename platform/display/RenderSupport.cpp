#include "platform/display/RenderSupport.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <type_traits>

#include "platform/display/DisplayObject.h"
#include "platform/display/DisplayObjectContainer.h"
#include "platform/display/FragmentFilter.h"
#include "platform/display/Image.h"
#include "platform/display/Quad.h"
#include "platform/display/QuadClipper.h"
#include "platform/display/QuadTrimmer.h"
#include "platform/display/TextField.h"
#include "platform/display/Texture.h"
#include "platform/runtime/Log.h"

namespace platform::display {

using platform::runtime::Log;
using platform::runtime::logLine;

namespace {

// 0xRRGGBB with an opacity as the backend's premultiplied 0xAABBGGRR.
std::uint32_t premultiplied(std::uint32_t rgb, float alpha) {
    const float a = std::clamp(alpha, 0.0f, 1.0f);
    const auto channel = [a](std::uint32_t value) {
        return static_cast<std::uint32_t>(std::lround(static_cast<float>(value & 0xff) * a));
    };
    const std::uint32_t alphaByte = static_cast<std::uint32_t>(std::lround(a * 255));
    return channel(rgb >> 16) | (channel(rgb >> 8) << 8) | (channel(rgb) << 16) | (alphaByte << 24);
}

}  // namespace

RenderSupport::RenderSupport(RenderBackend& backend)
    : backend_(backend), textures_(backend), targets_(backend), batcher_(backend) {}

RenderSupport::~RenderSupport() {
    for (const auto& weak : renderTextures_) {
        if (auto texture = weak.lock()) {
            backend_.destroyPage(texture->page_);
            texture->page_ = 0;
        }
    }
}

const RenderPass& RenderSupport::pass() const {
    static const RenderPass none;
    return passes_.empty() ? none : passes_.back().pass;
}

void RenderSupport::renderFrame(DisplayObject& root, const Viewport& viewport, float unitsWidth,
                                float unitsHeight, std::uint32_t clearColor) {
    recoverIfContextLost();
    textures_.sweep();
    sweepRenderTextures();
    batcher_.resetDrawCalls();

    pixelsFilled_ = 0;
    hidden_ = 0;
    coverPath_.clear();
    coverReached_ = false;
    cover_ = nullptr;
    shadesFolded_ = 0;
    if (const auto* container = dynamic_cast<const DisplayObjectContainer*>(&root);
        (coverCulling_ || shadeFolding_) && container && root.visible() && root.alpha() >= 1 &&
        !root.filter()) {
        cover_ = findCover(*container, Rectangle{0, 0, unitsWidth, unitsHeight}, root);
        if (cover_) {
            coverPath_.push_back(&root);
        }
    }

    const float density = unitsWidth > 0 ? viewport.width / unitsWidth : 1;
    pushPass(RenderPass{0, viewport, unitsWidth, unitsHeight, density, density}, true,
             (clearColor << 8) | 0xff);
    modelView_ = Matrix::identity();
    // A shade can only be folded where an opaque cover hides the window's clear colour: the
    // colour outside what is drawn could not be scaled.
    if (shadeFolding_ && cover_ && root.transformationMatrix().isAxisAligned()) {
        coverBounds_ = root.transformationMatrix().transform(cover_->getBounds(&root));
        heldBounds_.reset();
        heldFoldable_ = true;
        holdPaused_ = false;
        batcher_.hold();
    }
    renderChild(root, 1.0f);
    popPass();
    cover_ = nullptr;
    coverPath_.clear();
    lastFramePixelsFilled_ = pixelsFilled_;
    lastFrameHidden_ = hidden_;
    lastFrameShadesFolded_ = shadesFolded_;

    targets_.endFrame();
    backend_.present();
    lastFrameDrawCalls_ = batcher_.drawCalls();
}

// FNV-1a over the values that make up what a frame shows.
class RenderSupport::LookHash {
  public:
    template <typename T>
    void add(const T& value) {
        static_assert(std::is_trivially_copyable_v<T>);
        addBytes(&value, sizeof value);
    }
    void add(const std::string& text) {
        add(text.size());
        addBytes(text.data(), text.size());
    }
    void add(const Matrix& m) {
        for (const float value : {m.a, m.b, m.c, m.d, m.tx, m.ty}) {
            add(value);
        }
    }
    void add(const QuadVertices& quad) {
        for (const QuadVertex& vertex : quad) {
            for (const float value : {vertex.x, vertex.y, vertex.u, vertex.v, vertex.alpha}) {
                add(value);
            }
            add(vertex.rgb);
        }
    }
    std::uint64_t value() const { return value_; }

  private:
    void addBytes(const void* data, std::size_t size) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i) {
            value_ = (value_ ^ bytes[i]) * 1099511628211ull;
        }
    }
    std::uint64_t value_ = 14695981039346656037ull;
};

std::uint64_t RenderSupport::frameLook(DisplayObject& root, const Viewport& viewport,
                                       float unitsWidth, float unitsHeight,
                                       std::uint32_t clearColor) {
    LookHash hash;
    hash.add(viewport.x);
    hash.add(viewport.y);
    hash.add(viewport.width);
    hash.add(viewport.height);
    hash.add(unitsWidth);
    hash.add(unitsHeight);
    hash.add(clearColor);
    coverPath_.clear();
    coverReached_ = false;
    cover_ = nullptr;
    if (const auto* container = dynamic_cast<const DisplayObjectContainer*>(&root);
        coverCulling_ && container && root.visible() && root.alpha() >= 1 && !root.filter()) {
        cover_ = findCover(*container, Rectangle{0, 0, unitsWidth, unitsHeight}, root);
        if (cover_) {
            coverPath_.push_back(&root);
        }
    }
    lookOfChild(root, Matrix::identity(), 1.0f, hash);
    cover_ = nullptr;
    coverPath_.clear();
    return hash.value();
}

void RenderSupport::lookOfChild(const DisplayObject& child, const Matrix& parent, float parentAlpha,
                                LookHash& hash) {
    // The same objects as renderChild leaves out, for the same reasons.
    if (!child.visible() || child.alpha() <= 0 || child.scaleX() == 0 || child.scaleY() == 0) {
        return;
    }
    if (cover_ && !coverReached_) {
        if (&child == cover_) {
            coverReached_ = true;
        } else if (std::find(coverPath_.begin(), coverPath_.end(), &child) == coverPath_.end()) {
            return;
        }
    }
    const Matrix matrix = child.transformationMatrix().then(parent);
    const float alpha = parentAlpha * child.alpha();
    hash.add(&child);
    hash.add(matrix);
    hash.add(alpha);
    hash.add(child.blendMode().has_value());
    hash.add(child.blendMode().value_or(Blend::Normal));
    if (const auto& filter = child.filter()) {
        hash.add(filter.get());
        for (const FilterPass& step : filter->look()) {
            hash.add(step.shader);
            hash.add(step.stepPixels);
            hash.add(step.matrix);
        }
    }
    if (const auto* quad = dynamic_cast<const Quad*>(&child)) {
        hash.add(quad->vertices());
    }
    if (const auto* image = dynamic_cast<const Image*>(&child)) {
        hash.add(image->smoothing());
        if (const auto& texture = image->texture()) {
            hash.add(texture->id());
            hash.add(texture->root().id());
        }
        // What another pass draws into a render texture is not seen here: always drawn anew.
        if (image->renderTexture()) {
            hash.add(++renderTextureFrames_);
        }
    }
    if (const auto* text = dynamic_cast<const TextField*>(&child)) {
        hash.add(text->text());
        const TextStyle& style = text->style();
        hash.add(style.font);
        hash.add(style.size);
        hash.add(style.bold);
        hash.add(style.hAlign);
        hash.add(style.vAlign);
        hash.add(style.wrap);
        hash.add(text->color());
        hash.add(text->boxWidth());
        hash.add(text->boxHeight());
    }
    if (const auto* container = dynamic_cast<const DisplayObjectContainer*>(&child)) {
        if (const auto& clip = container->clipRect()) {
            hash.add(*clip);
        }
        for (const auto& inner : container->children()) {
            lookOfChild(*inner, matrix, alpha, hash);
        }
    }
}

bool RenderSupport::prepare(const Texture& texture) {
    recoverIfContextLost();
    return textures_.locate(texture).has_value();
}

void RenderSupport::recoverIfContextLost() {
    if (!backend_.takeContextLoss()) {
        return;
    }
    Log::info("RenderSupport - recoverIfContextLost(): rebuilding pages and render textures");
    textures_.restoreAfterContextLoss();
    targets_.forget();
    lastAtlasPage_ = 0;
    sweepRenderTextures();
    std::vector<std::shared_ptr<RenderTexture>> restored;
    for (const auto& weak : renderTextures_) {
        if (auto texture = weak.lock()) {
            texture->page_ = backend_.createPage(texture->pixelWidth_, texture->pixelHeight_, true);
            texture->needsClear_ = true;
            restored.push_back(std::move(texture));
        }
    }
    for (const auto& texture : restored) {
        clearTexture(*texture, 0);
        if (texture->onRestore_) {
            texture->onRestore_();
        }
    }
}

std::shared_ptr<RenderTexture> RenderSupport::createRenderTexture(float width, float height,
                                                                  float scale) {
    std::shared_ptr<RenderTexture> texture(
        new RenderTexture(weak_from_this(), width, height, scale));  // private constructor
    texture->page_ = backend_.createPage(texture->pixelWidth_, texture->pixelHeight_, true);
    renderTextures_.push_back(texture);
    return texture;
}

void RenderSupport::sweepRenderTextures() {
    std::erase_if(renderTextures_, [](const auto& weak) { return weak.expired(); });
}

void RenderSupport::releaseRenderTexture(RenderTexture& texture) {
    if (texture.page_ != 0) {
        releaseHeld();
        batcher_.flush();
        backend_.destroyPage(texture.page_);
        texture.page_ = 0;
    }
}

const DisplayObject* RenderSupport::findCover(const DisplayObjectContainer& container,
                                              const Rectangle& area, const DisplayObject& stage) {
    const auto& children = container.children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        const DisplayObject& child = **it;
        // What is half seen through, tinted by a filter or blended hides nothing below it.
        if (!child.visible() || child.alpha() < 1 || child.scaleX() == 0 || child.scaleY() == 0 ||
            (child.blendMode() && *child.blendMode() != Blend::Normal &&
             *child.blendMode() != Blend::None) ||
            (child.filter() && !child.filter()->keepsOpaqueInPlace())) {
            continue;
        }
        if (const auto* inner = dynamic_cast<const DisplayObjectContainer*>(&child)) {
            if (inner->clipRect() || child.filter()) {
                continue;
            }
            if (const DisplayObject* found = findCover(*inner, area, stage)) {
                coverPath_.push_back(&child);
                return found;
            }
            continue;
        }
        if (!child.fillsItsBounds() || (child.filter() && !child.drawsAsOneQuad())) {
            continue;
        }
        const Matrix toStage = child.getTransformationMatrix(&stage);
        if (!toStage.isAxisAligned()) {
            continue;
        }
        const Rectangle bounds = child.getBounds(&stage);
        if (bounds.x <= area.x && bounds.y <= area.y && bounds.right() >= area.right() &&
            bounds.bottom() >= area.bottom()) {
            return &child;
        }
    }
    return nullptr;
}

void RenderSupport::renderChild(DisplayObject& child, float parentAlpha) {
    if (!child.visible() || child.alpha() <= 0 || child.scaleX() == 0 || child.scaleY() == 0) {
        return;
    }
    if (cover_ && !coverReached_) {
        if (&child == cover_) {
            coverReached_ = true;
        } else if (coverCulling_ &&
                   std::find(coverPath_.begin(), coverPath_.end(), &child) == coverPath_.end()) {
            ++hidden_;  // wholly under the cover: nothing of it could be seen
            return;
        }
    }
    drawingCover_ = &child == cover_;
    renderObject(child, child.transformationMatrix().then(modelView_), parentAlpha * child.alpha());
    drawingCover_ = false;
}

void RenderSupport::renderObject(DisplayObject& object, const Matrix& matrix, float alpha) {
    const Matrix savedModelView = modelView_;
    const Blend savedBlend = blend_;
    modelView_ = matrix;
    if (object.blendMode()) {
        blend_ = *object.blendMode();
    }
    if (const auto& filter = object.filter()) {
        filter->render(object, *this, alpha);
    } else {
        object.render(*this, alpha);
    }
    modelView_ = savedModelView;
    blend_ = savedBlend;
}

DrawState RenderSupport::baseState(PageId page, bool smoothing) const {
    DrawState state = shaderOverride_.value_or(DrawState{});
    state.page = page;
    state.smoothing = smoothing;
    state.blend = blend_;
    return state;
}

void RenderSupport::drawSolidQuad(const QuadVertices& quad, float alpha) {
    // An untextured quad samples a white pixel. Every atlas page has one, so the quad can join
    // the batch being gathered, or the page drawn last, instead of forcing a call of its own.
    DrawState state = baseState(0, true);
    const DrawState* pending = batcher_.pendingState();
    std::optional<Point> white;
    if (pending != nullptr) {
        DrawState candidate = state;
        candidate.page = pending->page;
        candidate.smoothing = pending->smoothing;
        if (candidate == *pending && (white = textures_.whiteTexel(pending->page))) {
            state = candidate;
        }
    }
    if (!white && lastAtlasPage_ != 0 && (white = textures_.whiteTexel(lastAtlasPage_))) {
        state.page = lastAtlasPage_;
    }
    emitQuad(quad, alpha, PageRegion{state.page}, state, std::nullopt, white);
}

void RenderSupport::drawTexturedQuad(const QuadVertices& quad, float alpha, const Texture& texture,
                                     bool smoothing, bool snap) {
    const auto region = textures_.locate(texture);
    if (!region) {
        return;
    }
    if (textures_.whiteTexel(region->page)) {
        lastAtlasPage_ = region->page;
    }
    const DrawState state = baseState(region->page, smoothing);
    const std::optional<Point> snapAt =
        snap ? std::optional(Point{quad[0].x, quad[0].y}) : std::nullopt;
    // Mipmaps sample farther than a texel beside the margin, so those pictures stay whole. A cut
    // quad interpolates its texture coordinates from other corners, which may round a channel
    // of a pixel of a scaled picture one level the other way; a turned one, drawn as other
    // triangles, would do so far more often, for little gain (few pictures turn), so it stays
    // whole too.
    if (!marginTrimming_ || texture.mipmaps() || !transparentLeavesTarget(state) ||
        !modelView_.isAxisAligned() || !canCutQuad(quad)) {
        emitQuad(quad, alpha, *region, state, snapAt);
        return;
    }
    // Only the bands of the picture where something can be seen are drawn (none for a picture
    // with nothing to see).
    const auto width = static_cast<float>(texture.pixelWidth());
    const auto height = static_cast<float>(texture.pixelHeight());
    QuadVertices part;
    for (const Texture::Region& band : texture.visibleBands()) {
        const TexCoordRect visible{static_cast<float>(band.x) / width,
                                   static_cast<float>(band.y) / height,
                                   static_cast<float>(band.x + band.width) / width,
                                   static_cast<float>(band.y + band.height) / height};
        if (cutQuad(quad, visible, part)) {
            emitQuad(part, alpha, *region, state, snapAt);
        }
    }
}

bool RenderSupport::foldShade(const std::array<Vertex, 4>& out, const DrawState& state) {
    // Black at opacity a over a pixel with the usual blending leaves (1 − a) of it, and
    // blending is linear in the colour drawn, so scaling what every call below draws by 1 − a
    // ends in the same pixel. That holds only where every call below lies under the shade and
    // the opaque cover hides the clear colour all over it.
    // A second fold over the same calls would round once where drawing rounds twice, which can
    // pass one level; later shades are drawn.
    if (shadesFolded_ > 0 || !coverReached_ || !heldBounds_ || state.blend != Blend::Normal ||
        state.shader != Shader::Textured || state.colorScale != 1) {
        return false;
    }
    const std::uint32_t color = out[0].color;
    const std::uint32_t opacity = color >> 24;
    if ((color & 0xffffff) != 0 || opacity == 0 || opacity == 255 ||
        std::any_of(out.begin(), out.end(), [&](const Vertex& v) { return v.color != color; })) {
        return false;
    }
    const bool upright = out[0].y == out[1].y && out[2].y == out[3].y && out[0].x == out[2].x &&
                         out[1].x == out[3].x;
    if (!upright) {
        return false;
    }
    const float left = std::min(out[0].x, out[1].x), right = std::max(out[0].x, out[1].x);
    const float top = std::min(out[0].y, out[2].y), bottom = std::max(out[0].y, out[2].y);
    // A thousandth of a pixel of float rounding between the cover's bounds and the shade's
    // corners reaches no pixel's centre.
    const float slack = 0.001f / pixelsPerUnit();
    const auto within = [slack](const Rectangle& inner, const Rectangle& outer) {
        return inner.x >= outer.x - slack && inner.y >= outer.y - slack &&
               inner.right() <= outer.right() + slack && inner.bottom() <= outer.bottom() + slack;
    };
    const Rectangle shade{left, top, right - left, bottom - top};
    if (!within(*heldBounds_, shade) || !within(shade, coverBounds_)) {
        return false;
    }
    if (!heldFoldable_) {
        return false;
    }
    batcher_.flush();
    // Multiplying takes its darkening from what lies below, already scaled.
    const float keep = 1.0f - static_cast<float>(opacity) / 255.0f;
    batcher_.scaleHeld(keep, [](const DrawState& held) { return held.blend != Blend::Multiply; });
    ++shadesFolded_;
    return true;
}

void RenderSupport::releaseHeld() {
    if (!batcher_.holding() && !holdPaused_) {
        return;
    }
    if (passes_.size() == 1) {
        batcher_.release();
        return;
    }
    // Inside another pass: the window's held calls are drawn in the window, then that pass
    // goes on.
    batcher_.flush();
    backend_.endPass();
    const RenderPass& window = passes_.front().pass;
    backend_.beginPass(window.target, window.viewport, window.unitsWidth, window.unitsHeight, false,
                       0);
    batcher_.release();
    backend_.endPass();
    const RenderPass& current = passes_.back().pass;
    backend_.beginPass(current.target, current.viewport, current.unitsWidth, current.unitsHeight,
                       false, 0);
    holdPaused_ = false;
}

bool RenderSupport::transparentLeavesTarget(const DrawState& state) {
    // Without blending every pixel is written; a colour matrix with an opacity offset makes a
    // transparent pixel seen.
    constexpr size_t kAlphaOffset = 19;
    return state.blend != Blend::None &&
           (state.shader == Shader::Textured ||
            (state.shader == Shader::ColorMatrix && state.matrix.values[kAlphaOffset] <= 0));
}

void RenderSupport::drawRenderTextureQuad(const QuadVertices& quad, float alpha,
                                          RenderTexture& texture, bool smoothing) {
    if (texture.page_ == 0) {
        return;
    }
    emitQuad(quad, alpha, PageRegion{texture.page_}, baseState(texture.page_, smoothing),
             std::nullopt);
}

void RenderSupport::drawPageQuad(const QuadVertices& quad, float alpha, const PageRegion& region,
                                 DrawState state) {
    state.page = region.page;
    state.blend = blend_;
    emitQuad(quad, alpha, region, state, std::nullopt);
}

void RenderSupport::emitQuad(const QuadVertices& quad, float alpha, const PageRegion& region,
                             const DrawState& state, std::optional<Point> snapAt,
                             std::optional<Point> fixedTexCoord) {
    std::array<Vertex, 4> out;
    for (size_t i = 0; i < 4; ++i) {
        const QuadVertex& in = quad[i];
        const Point p = modelView_.transform(Point{in.x, in.y});
        out[i].x = p.x;
        out[i].y = p.y;
        if (fixedTexCoord) {
            out[i].u = fixedTexCoord->x;
            out[i].v = fixedTexCoord->y;
        } else {
            out[i].u = region.u0 + in.u * (region.u1 - region.u0);
            out[i].v = region.v0 + in.v * (region.v1 - region.v0);
        }
        out[i].color = premultiplied(in.rgb, in.alpha * alpha);
    }
    if (snapAt && modelView_.isAxisAligned()) {
        // Whole device pixels: the picture's pixels land exactly on the screen's.
        const float ppu = pixelsPerUnit();
        const Point anchor = modelView_.transform(*snapAt);
        const float dx = std::round(anchor.x * ppu) / ppu - anchor.x;
        const float dy = std::round(anchor.y * ppu) / ppu - anchor.y;
        for (Vertex& v : out) {
            v.x += dx;
            v.y += dy;
        }
    }
    if (!passes_.empty() && !passes_.back().clips.empty() &&
        !clipQuad(out, passes_.back().clips.back())) {
        return;
    }
    if (batcher_.holding() && passes_.size() == 1) {
        const bool solid = fixedTexCoord.has_value() || state.page == 0;
        if (solid && foldShade(out, state)) {
            return;
        }
        // The usual blending never passes full, and multiplying is linear in what lies below:
        // scaled, they end the same. Adding saturates where the sum passes full, and screening
        // weighs what lies below by the colour drawn. Writing without blending leaves the quad's
        // own opacity where the shade would have raised it, unless that is full already, as
        // the cover's is.
        const bool scales = state.blend == Blend::Normal || state.blend == Blend::Multiply ||
                            (state.blend == Blend::None && drawingCover_);
        heldFoldable_ = heldFoldable_ && scales;
        for (const Vertex& v : out) {
            const Rectangle point{v.x, v.y, 0, 0};
            heldBounds_ = heldBounds_ ? heldBounds_->united(point) : point;
        }
    }
    // A parallelogram's area: |(top-right − top-left) × (bottom-left − top-left)|.
    const float ppu = pixelsPerUnit();
    const float ax = out[1].x - out[0].x, ay = out[1].y - out[0].y;
    const float bx = out[2].x - out[0].x, by = out[2].y - out[0].y;
    pixelsFilled_ +=
        std::abs(static_cast<double>(ax) * by - static_cast<double>(ay) * bx) * ppu * ppu;
    batcher_.add(state, out);
}

void RenderSupport::pushClip(const Rectangle& localRect) {
    if (passes_.empty()) {
        return;
    }
    auto& clips = passes_.back().clips;
    Rectangle rect = modelView_.transform(localRect);
    if (!clips.empty()) {
        rect = rect.intersection(clips.back());
    }
    clips.push_back(rect);
}

void RenderSupport::popClip() {
    if (!passes_.empty() && !passes_.back().clips.empty()) {
        passes_.back().clips.pop_back();
    }
}

Rectangle RenderSupport::clipBounds() const {
    const RenderPass& current = pass();
    const Rectangle whole{0, 0, current.unitsWidth, current.unitsHeight};
    if (passes_.empty() || passes_.back().clips.empty()) {
        return whole;
    }
    return whole.intersection(passes_.back().clips.back());
}

void RenderSupport::pushPass(const RenderPass& next, bool clear, std::uint32_t clearColor) {
    batcher_.flush();
    if (batcher_.holding()) {
        // Another pass draws straight away; the window's calls stay held.
        batcher_.pause();
        holdPaused_ = true;
    }
    if (!passes_.empty()) {
        backend_.endPass();
    }
    passes_.push_back(ActivePass{next, modelView_, {}});
    backend_.beginPass(next.target, next.viewport, next.unitsWidth, next.unitsHeight, clear,
                       clearColor);
}

void RenderSupport::popPass() {
    if (passes_.empty()) {
        return;
    }
    if (passes_.size() == 1 && batcher_.holding()) {
        batcher_.release();
    }
    batcher_.flush();
    backend_.endPass();
    modelView_ = passes_.back().savedModelView;
    passes_.pop_back();
    if (!passes_.empty()) {
        const RenderPass& outer = passes_.back().pass;
        backend_.beginPass(outer.target, outer.viewport, outer.unitsWidth, outer.unitsHeight, false,
                           0);
        if (passes_.size() == 1 && holdPaused_) {
            holdPaused_ = false;
            batcher_.hold();
        }
    }
}

RenderPass RenderSupport::textureTarget(const RenderTexture& texture) const {
    return RenderPass{texture.page_,
                      Viewport{0, 0, static_cast<float>(texture.pixelWidth_),
                               static_cast<float>(texture.pixelHeight_)},
                      texture.pixelWidth_ / texture.scale_,
                      texture.pixelHeight_ / texture.scale_,
                      texture.scale_,
                      texture.scale_};
}

void RenderSupport::drawIntoTexture(RenderTexture& texture, DisplayObject& object,
                                    const Matrix& matrix) {
    if (texture.page_ == 0) {
        return;
    }
    releaseHeld();  // the held calls may show this texture as it was
    pushPass(textureTarget(texture), texture.needsClear_, 0);
    texture.needsClear_ = false;
    renderObject(object, matrix, object.alpha());
    popPass();
}

void RenderSupport::clearTexture(RenderTexture& texture, std::uint32_t rgba) {
    if (texture.page_ == 0) {
        return;
    }
    releaseHeld();
    pushPass(textureTarget(texture), true, rgba);
    texture.needsClear_ = false;
    popPass();
}

}  // namespace platform::display
