#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/display/Geometry.h"
#include "platform/display/RenderBackend.h"
#include "platform/display/ShelfPacker.h"
#include "platform/display/Texture.h"

namespace platform::display {

// Where a texture lies on a page, in the page's texture coordinates.
struct PageRegion {
    PageId page = 0;
    float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
};

// Packs the pictures of textures into atlas pages on first use, so that many pictures draw from
// one page in one call. Each picture gets a 1-pixel border copied from its edge pixels, so that
// filtering never bleeds a neighbour in. A picture larger than a page gets a page of its own.
// Textures that die (or change their pixels) give their place back at the next sweep; after a
// lost GPU context the pages are created again and refilled from the textures' pixels.
class TextureCache {
  public:
    static constexpr int kPreferredPageSize = 2048;

    explicit TextureCache(RenderBackend& backend);
    ~TextureCache();
    TextureCache(const TextureCache&) = delete;
    TextureCache& operator=(const TextureCache&) = delete;

    // The texture's place on a page, packing its root picture now if needed; nullopt when the
    // picture is empty or larger than the device allows.
    std::optional<PageRegion> locate(const Texture& texture);
    // The texture coordinate of a white pixel on an atlas page, so that untextured quads can
    // join a batch of textured ones; nullopt for other pages.
    std::optional<Point> whiteTexel(PageId page) const;
    // Frees the places of textures that died or changed their pixels; drops emptied pages.
    void sweep();
    // Creates every page again after a lost context and uploads its pictures again.
    void restoreAfterContextLoss();

    // The side of a shared atlas page in pixels.
    int pageSize() const { return pageSize_; }
    // The ids of the current pages.
    std::vector<PageId> pages() const;
    // How many root pictures are on pages.
    int textureCount() const { return static_cast<int>(entries_.size()); }

  private:
    struct Page {
        PageId id = 0;
        int width = 0, height = 0;
        bool atlas = false;
        std::unique_ptr<ShelfPacker> packer;  // atlas pages only
        int textures = 0;
        PackedRect whiteSlot;
    };
    struct Entry {
        std::weak_ptr<const Texture> texture;
        Page* page = nullptr;
        PackedRect slot;  // the place taken, border included
        int innerX = 0;   // the picture's own top-left pixel
        int innerY = 0;
    };

    Entry* pack(const Texture& root);
    Page* createAtlasPage();
    Page* createOwnPage(int width, int height);
    void uploadEntry(const Entry& entry, const Bitmap& pixels);
    void uploadWhite(const Page& page);
    void freeEntry(const Entry& entry);
    void dropEmptyPages();

    RenderBackend& backend_;
    int pageSize_;
    std::vector<std::unique_ptr<Page>> pages_;
    std::unordered_map<std::uint64_t, Entry> entries_;
    bool warnedTooLarge_ = false;
};

}  // namespace platform::display
