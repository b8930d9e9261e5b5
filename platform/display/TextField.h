#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/display/DisplayObject.h"
#include "platform/display/TextRasterizer.h"
#include "platform/display/Texture.h"

namespace platform::display {

// A box of text. Its colour is a tint of the white rasterised picture, so recolouring is free;
// the picture is made again only when the text, the style, the box or the pixel scale changes.
// It is rasterised at the pixel density it is shown at (stage scale × the window's density) and
// placed on whole device pixels, so that it stays crisp at any window size.
class TextField : public DisplayObject {
  public:
    TextField(float width, float height, std::string text = "", TextStyle style = {},
              std::uint32_t color = 0xffffff);

    const std::string& text() const { return text_; }
    void setText(std::string text);
    const TextStyle& style() const { return style_; }
    void setStyle(TextStyle style);
    // 0xRRGGBB.
    std::uint32_t color() const { return color_; }
    void setColor(std::uint32_t rgb) { color_ = rgb & 0xffffff; }

    // The box, in the field's own units; setting width or height changes the box (no scaling).
    float boxWidth() const { return boxWidth_; }
    float boxHeight() const { return boxHeight_; }
    void setWidth(float value) override;
    void setHeight(float value) override;

    // The lines the text breaks into in the box; empty without a rasterizer.
    std::vector<std::string> lines() const;
    // How often this field has rasterised its text so far.
    int rasterizations() const { return rasterizations_; }

    // The rasterizer that every text field uses; with none, text fields draw nothing (and say
    // so once in the log).
    static void setRasterizer(std::shared_ptr<TextRasterizer> rasterizer);
    static const std::shared_ptr<TextRasterizer>& rasterizer();

    Rectangle getBounds(const DisplayObject* targetSpace) const override;
    void render(RenderSupport& support, float alpha) override;
    bool drawsAsOneQuad() const override { return true; }
    void dispose() override;

  private:
    bool pictureIsCurrent(float scale, const TextRasterizer* rasterizer) const;
    void rasterize(float scale, TextRasterizer& rasterizer);

    float boxWidth_;
    float boxHeight_;
    std::string text_;
    TextStyle style_;
    std::uint32_t color_;

    std::shared_ptr<Texture> picture_;
    bool pictureDirty_ = true;
    float pictureScale_ = 0;
    const TextRasterizer* pictureRasterizer_ = nullptr;
    int rasterizations_ = 0;
};

}  // namespace platform::display
