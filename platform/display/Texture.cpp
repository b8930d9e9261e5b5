/*
 * Creates textures and answers questions about their pixels. A root texture owns a bitmap, while a
 * region holds only a rectangle and a parent, so pixel queries walk up to the root and add the
 * offsets on the way. Opacity, visible bands and a region's own pixel copy are worked out on first
 * request and kept until setBitmap clears them. Each creation or pixel change takes a fresh id,
 * which TextureCache uses as its key.
 */
#include "platform/display/Texture.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/display/VisibleBands.h"

namespace platform::display {
namespace {

// Counting starts at 1, so the default id 0 is never handed out; the atomic keeps ids distinct
// across threads.
std::uint64_t nextTextureId() {
    static std::atomic<std::uint64_t> counter{0};
    return ++counter;
}

}  // namespace

std::shared_ptr<Texture> Texture::fromBitmap(Bitmap bitmap, float scale, bool mipmaps) {
    std::shared_ptr<Texture> texture(new Texture());  // private constructor
    texture->pixels_ = std::make_shared<const Bitmap>(std::move(bitmap));
    texture->region_ = {0, 0, texture->pixels_->width, texture->pixels_->height};
    // width() and height() divide by the scale, so zero or a negative value becomes 1.
    texture->scale_ = scale > 0 ? scale : 1.0f;
    texture->mipmaps_ = mipmaps;
    texture->id_ = nextTextureId();
    return texture;
}

std::shared_ptr<Texture> Texture::empty(float width, float height) {
    // Rounds to the nearest pixel but never below 1: 2.6 gives 3, and 0.2 gives 1.
    const int w = std::max(1, static_cast<int>(width + 0.5f));
    const int h = std::max(1, static_cast<int>(height + 0.5f));
    return fromBitmap(Bitmap::filled(w, h, 0x00000000));
}

std::shared_ptr<Texture> Texture::region(std::shared_ptr<const Texture> parent, Region region) {
    std::shared_ptr<Texture> texture(new Texture());
    const Region parentRect = parent->regionInRoot();
    // The origin is clamped first so that the remaining size cannot be negative. In a parent 100
    // wide, x 90 with width 30 keeps width 10, and x 120 becomes x 100 with width 0.
    region.x = std::clamp(region.x, 0, parentRect.width);
    region.y = std::clamp(region.y, 0, parentRect.height);
    region.width = std::clamp(region.width, 0, parentRect.width - region.x);
    region.height = std::clamp(region.height, 0, parentRect.height - region.y);
    texture->scale_ = parent->scale_;
    texture->mipmaps_ = parent->mipmaps_;
    texture->region_ = region;
    texture->parent_ = std::move(parent);
    texture->id_ = nextTextureId();
    return texture;
}

int Texture::pixelWidth() const {
    return region_.width;
}
int Texture::pixelHeight() const {
    return region_.height;
}

Texture::Region Texture::regionInRoot() const {
    if (!parent_) {
        return region_;
    }
    const Region parentRect = parent_->regionInRoot();
    return {parentRect.x + region_.x, parentRect.y + region_.y, region_.width, region_.height};
}

bool Texture::isOpaque() const {
    if (!opaque_) {
        const Bitmap& root = this->root().bitmap();
        const Region rect = regionInRoot();
        // An empty picture or a region without area counts as not opaque.
        bool opaque = !root.empty() && rect.width > 0 && rect.height > 0;
        for (int y = rect.y; opaque && y < rect.y + rect.height; ++y) {
            for (int x = rect.x; x < rect.x + rect.width; ++x) {
                if (root.pixel(x, y)[3] != 255) {
                    opaque = false;
                    break;
                }
            }
        }
        opaque_ = opaque;
    }
    return *opaque_;
}

const std::vector<Texture::Region>& Texture::visibleBands() const {
    if (!visibleBands_) {
        const Bitmap& root = this->root().bitmap();
        visibleBands_ =
            root.empty() ? std::vector<Region>{} : findVisibleBands(root, regionInRoot());
    }
    return *visibleBands_;
}

const Bitmap& Texture::bitmap() const {
    if (!parent_) {
        return *pixels_;
    }
    if (!regionCopy_) {
        const Bitmap& source = root().bitmap();
        const Region rect = regionInRoot();
        auto copy = std::make_shared<Bitmap>();
        copy->width = rect.width;
        copy->height = rect.height;
        copy->pixels.resize(static_cast<size_t>(rect.width) * rect.height * 4);
        // A region's rows are not adjacent in the root, so they are copied one at a time.
        for (int row = 0; row < rect.height; ++row) {
            std::memcpy(copy->pixel(0, row), source.pixel(rect.x, rect.y + row),
                        static_cast<size_t>(rect.width) * 4);
        }
        regionCopy_ = std::move(copy);
    }
    return *regionCopy_;
}

// A region given its own pixels becomes a root, covering the whole bitmap; scale and mipmaps stay
// as they were.
void Texture::setBitmap(Bitmap bitmap) {
    opaque_.reset();
    visibleBands_.reset();
    pixels_ = std::make_shared<const Bitmap>(std::move(bitmap));
    parent_.reset();
    regionCopy_.reset();
    region_ = {0, 0, pixels_->width, pixels_->height};
    id_ = nextTextureId();
}

}  // namespace platform::display
