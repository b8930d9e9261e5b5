/*
 * Draws text as a textured quad, keeping the rasterized picture between frames. Setters only mark
 * the picture as outdated; render works out the pixel scale and rasterizes again if the text,
 * style, box, scale or rasterizer no longer match. One rasterizer is shared by all fields and has
 * to be set before text can show.
 */
#include "platform/display/TextField.h"

#include <algorithm>
#include <cmath>

#include "platform/display/RenderSupport.h"
#include "platform/runtime/Log.h"

namespace platform::display {

using platform::runtime::Log;

namespace {

// A scale that changes by less than this share keeps the picture (a tween jittering the scale
// by a hair must not rasterise every frame).
constexpr float kScaleTolerance = 0.005f;

// A function-local static is built on first use, so it is ready even if another file's static
// initialiser asks for it.
std::shared_ptr<TextRasterizer>& sharedRasterizer() {
    static std::shared_ptr<TextRasterizer> rasterizer;
    return rasterizer;
}

// Whether the missing rasterizer was reported since it was last set.
bool warnedAboutMissingRasterizer = false;

}  // namespace

TextField::TextField(float width, float height, std::string text, TextStyle style,
                     std::uint32_t color)
    : boxWidth_(width),
      boxHeight_(height),
      text_(std::move(text)),
      style_(std::move(style)),
      color_(color & 0xffffff) {}

// An equal value keeps the picture, so setting the same text every frame costs no rasterizing.
// Several changes before the next render cost one.
void TextField::setText(std::string text) {
    if (text != text_) {
        text_ = std::move(text);
        pictureDirty_ = true;
    }
}

void TextField::setStyle(TextStyle style) {
    if (!(style == style_)) {
        style_ = std::move(style);
        pictureDirty_ = true;
    }
}

void TextField::setWidth(float value) {
    if (value != boxWidth_) {
        boxWidth_ = value;
        pictureDirty_ = true;
    }
}

void TextField::setHeight(float value) {
    if (value != boxHeight_) {
        boxHeight_ = value;
        pictureDirty_ = true;
    }
}

// Lays the text out afresh on each call, and gives an empty list while no rasterizer is set.
std::vector<std::string> TextField::lines() const {
    const auto& shared = rasterizer();
    return shared ? shared->layoutLines(text_, style_, boxWidth_) : std::vector<std::string>{};
}

// Null is accepted and stops text from being drawn; the warning is then logged once more.
void TextField::setRasterizer(std::shared_ptr<TextRasterizer> rasterizer) {
    sharedRasterizer() = std::move(rasterizer);
    warnedAboutMissingRasterizer = false;
}

const std::shared_ptr<TextRasterizer>& TextField::rasterizer() {
    return sharedRasterizer();
}

Rectangle TextField::getBounds(const DisplayObject* targetSpace) const {
    return getTransformationMatrix(targetSpace).transform(Rectangle{0, 0, boxWidth_, boxHeight_});
}

// The tolerance is relative to the picture's own scale: a picture made at 2 serves scales within
// 0.01 of it, so 2.009 keeps it and 2.02 does not.
bool TextField::pictureIsCurrent(float scale, const TextRasterizer* rasterizer) const {
    return !pictureDirty_ && rasterizer == pictureRasterizer_ && pictureScale_ > 0 &&
           std::fabs(scale - pictureScale_) <= pictureScale_ * kScaleTolerance;
}

void TextField::rasterize(float scale, TextRasterizer& rasterizer) {
    Bitmap bitmap = rasterizer.rasterize(text_, style_, boxWidth_, boxHeight_, scale);
    ++rasterizations_;
    // An empty bitmap leaves no picture but still counts as current, so render does not try again
    // every frame.
    picture_ = bitmap.empty() ? nullptr : Texture::fromBitmap(std::move(bitmap), scale);
    pictureDirty_ = false;
    pictureScale_ = scale;
    pictureRasterizer_ = &rasterizer;
}

void TextField::render(RenderSupport& support, float alpha) {
    const auto& shared = rasterizer();
    if (!shared) {
        if (!warnedAboutMissingRasterizer) {
            Log::warning("TextField - render(): no text rasterizer is set; text is not drawn");
            warnedAboutMissingRasterizer = true;
        }
        return;
    }
    if (text_.empty() || boxWidth_ <= 0 || boxHeight_ <= 0) {
        return;
    }
    const Matrix& toPass = support.modelView();
    // The larger axis decides, so uneven scaling does not blur the more stretched one: content
    // scale 2 with axis scales 1 and 1.5 rasterizes at 3.
    const float scale = support.contentScale() * std::max(toPass.scaleX(), toPass.scaleY());
    // Written as a negation so that NaN is turned away along with zero and negative scales.
    if (!(scale > 0)) {
        return;
    }
    if (!pictureIsCurrent(scale, shared.get())) {
        rasterize(scale, *shared);
    }
    if (!picture_) {
        return;
    }
    // The picture's own size (whole pixels) rather than the box, so that pixels map one to one.
    const QuadVertices quad = rectangleVertices(picture_->width(), picture_->height(), color_);
    support.drawTexturedQuad(quad, alpha, *picture_, true, true);
}

void TextField::dispose() {
    picture_.reset();
    DisplayObject::dispose();
}

}  // namespace platform::display
