#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/display/Bitmap.h"

namespace platform::display {

// A picture that display objects draw. It keeps its pixels in memory: the renderer packs them
// into atlas pages on first use and uploads them again after a lost GPU context. A region
// texture shows a rectangle of another one (a frame of a sprite sheet) and shares its pixels.
// Textures are always shared-owned; the renderer keeps weak references to know when one dies.
class Texture : public std::enable_shared_from_this<Texture> {
  public:
    struct Region {
        int x = 0, y = 0, width = 0, height = 0;  // in the parent's pixels
    };

    // `scale` is pixels per stage unit: an sd picture of 500 pixels at scale 0.5 is 1000 units.
    static std::shared_ptr<Texture> fromBitmap(Bitmap bitmap, float scale = 1.0f,
                                               bool mipmaps = false);
    // A transparent picture of the given size in units: what a missing asset turns into.
    static std::shared_ptr<Texture> empty(float width = 2, float height = 2);
    static std::shared_ptr<Texture> region(std::shared_ptr<const Texture> parent, Region region);

    float width() const { return static_cast<float>(pixelWidth()) / scale_; }    // in units
    float height() const { return static_cast<float>(pixelHeight()) / scale_; }  // in units
    int pixelWidth() const;
    int pixelHeight() const;
    float scale() const { return scale_; }
    bool mipmaps() const { return mipmaps_; }

    // The pixels of this texture alone (a region's rectangle is copied out on first call).
    const Bitmap& bitmap() const;
    // Whether every pixel of the picture is fully opaque (looked at once, then remembered).
    bool isOpaque() const;
    // Bands of this texture's own pixels outside of which every sample of it is transparent,
    // filtered or not (see findVisibleBands; found once, then remembered).
    const std::vector<Region>& visibleBands() const;
    // The texture that owns the pixels, and this one's rectangle in it.
    const Texture& root() const { return parent_ ? parent_->root() : *this; }
    Region regionInRoot() const;

    // Unique for the life of the process; a new id when the pixels change (setBitmap).
    std::uint64_t id() const { return id_; }
    void setBitmap(Bitmap bitmap);

  private:
    Texture() = default;

    std::shared_ptr<const Bitmap> pixels_;
    std::shared_ptr<const Texture> parent_;
    Region region_{};
    mutable std::shared_ptr<Bitmap> regionCopy_;
    mutable std::optional<bool> opaque_;
    mutable std::optional<std::vector<Region>> visibleBands_;
    float scale_ = 1.0f;
    bool mipmaps_ = false;
    std::uint64_t id_ = 0;
};

}  // namespace platform::display
