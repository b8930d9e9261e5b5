#include "platform/display/Texture.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace platform::display {
namespace {

std::uint64_t nextTextureId() {
    static std::atomic<std::uint64_t> counter{0};
    return ++counter;
}

}  // namespace

std::shared_ptr<Texture> Texture::fromBitmap(Bitmap bitmap, float scale, bool mipmaps) {
    std::shared_ptr<Texture> texture(new Texture());  // private constructor
    texture->pixels_ = std::make_shared<const Bitmap>(std::move(bitmap));
    texture->region_ = {0, 0, texture->pixels_->width, texture->pixels_->height};
    texture->scale_ = scale > 0 ? scale : 1.0f;
    texture->mipmaps_ = mipmaps;
    texture->id_ = nextTextureId();
    return texture;
}

std::shared_ptr<Texture> Texture::empty(float width, float height) {
    const int w = std::max(1, static_cast<int>(width + 0.5f));
    const int h = std::max(1, static_cast<int>(height + 0.5f));
    return fromBitmap(Bitmap::filled(w, h, 0x00000000));
}

std::shared_ptr<Texture> Texture::region(std::shared_ptr<const Texture> parent, Region region) {
    std::shared_ptr<Texture> texture(new Texture());
    const Region parentRect = parent->regionInRoot();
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

Texture::Region Texture::visibleBounds() const {
    if (visibleBounds_) {
        return *visibleBounds_;
    }
    const Bitmap& root = this->root().bitmap();
    const Region rect = root.empty() ? Region{} : regionInRoot();
    const auto seen = [&root](int x, int y) { return root.pixel(x, y)[3] != 0; };
    const auto rowSeen = [&](int y) {
        for (int x = rect.x; x < rect.x + rect.width; ++x) {
            if (seen(x, y)) {
                return true;
            }
        }
        return false;
    };
    // From each side inwards, so that a picture with little margin costs little more than its
    // edges: the top and bottom rows first, then only the margins left of and right of what
    // was found so far.
    int top = rect.y;
    while (top < rect.y + rect.height && !rowSeen(top)) {
        ++top;
    }
    if (top == rect.y + rect.height) {
        visibleBounds_ = Region{};
        return *visibleBounds_;
    }
    int bottom = rect.y + rect.height - 1;
    while (!rowSeen(bottom)) {
        --bottom;
    }
    int left = rect.x + rect.width;  // one past the leftmost seen column so far
    int right = rect.x - 1;          // the rightmost seen column so far
    for (int y = top; y <= bottom; ++y) {
        for (int x = rect.x; x < left; ++x) {
            if (seen(x, y)) {
                left = x;
                break;
            }
        }
        for (int x = rect.x + rect.width - 1; x > right; --x) {
            if (seen(x, y)) {
                right = x;
                break;
            }
        }
    }
    visibleBounds_ = Region{left - rect.x, top - rect.y, right - left + 1, bottom - top + 1};
    return *visibleBounds_;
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
        for (int row = 0; row < rect.height; ++row) {
            std::memcpy(copy->pixel(0, row), source.pixel(rect.x, rect.y + row),
                        static_cast<size_t>(rect.width) * 4);
        }
        regionCopy_ = std::move(copy);
    }
    return *regionCopy_;
}

void Texture::setBitmap(Bitmap bitmap) {
    opaque_.reset();
    visibleBounds_.reset();
    pixels_ = std::make_shared<const Bitmap>(std::move(bitmap));
    parent_.reset();
    regionCopy_.reset();
    region_ = {0, 0, pixels_->width, pixels_->height};
    id_ = nextTextureId();
}

}  // namespace platform::display
