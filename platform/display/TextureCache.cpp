/*
 * Gives root pictures a place on GPU pages and translates textures into page coordinates. locate()
 * looks up the root's id and packs the picture on a miss, either into a shared atlas page or onto
 * a page of its own, then uploads it. Entries point at their page, and each page counts its
 * entries, so sweep() can release dead ones and then drop pages whose count reached zero. The
 * cache holds textures weakly and never keeps one alive.
 */
#include "platform/display/TextureCache.h"

#include <algorithm>
#include <cstring>

#include "platform/runtime/Log.h"

namespace platform::display {

using platform::runtime::Log;
using platform::runtime::logLine;

namespace {

constexpr int kBorder = 1;
// whiteTexel() points at the middle of this square, so a filtered sample there blends only white
// pixels.
constexpr int kWhiteSide = 4;

// The picture with a border of `kBorder` pixels that repeats its edge pixels.
Bitmap withExtrudedBorder(const Bitmap& source) {
    Bitmap out;
    out.width = source.width + 2 * kBorder;
    out.height = source.height + 2 * kBorder;
    out.pixels.resize(static_cast<size_t>(out.width) * out.height * 4);
    for (int y = 0; y < out.height; ++y) {
        // Clamping makes the outer rows repeat the nearest source row: for a source 10 high, rows
        // 0 and 11 of the output read rows 0 and 9. The source must not be empty, which pack()
        // checks beforehand.
        const int sy = std::clamp(y - kBorder, 0, source.height - 1);
        std::memcpy(out.pixel(kBorder, y), source.pixel(0, sy),
                    static_cast<size_t>(source.width) * 4);
        std::memcpy(out.pixel(0, y), source.pixel(0, sy), 4);
        std::memcpy(out.pixel(out.width - 1, y), source.pixel(source.width - 1, sy), 4);
    }
    return out;
}

}  // namespace

TextureCache::TextureCache(RenderBackend& backend)
    : backend_(backend), pageSize_(std::min(kPreferredPageSize, backend.maxPageSize())) {}

// The backend is held by reference and used here, so it must outlive the cache.
TextureCache::~TextureCache() {
    for (const auto& page : pages_) {
        backend_.destroyPage(page->id);
    }
}

std::optional<PageRegion> TextureCache::locate(const Texture& texture) {
    const Texture& root = texture.root();
    // Regions of one root share its entry, so a whole sprite sheet is packed once. After setBitmap
    // the new id misses here and the picture is packed again, while the old place stays taken
    // until sweep().
    auto found = entries_.find(root.id());
    Entry* entry = found != entries_.end() ? &found->second : pack(root);
    if (entry == nullptr) {
        return std::nullopt;
    }
    // The region's offset is added to the picture's inner corner, then divided by the page size.
    // With innerX 101, region x 10 and width 50 on a page 2048 wide, u runs from 111/2048 to
    // 161/2048.
    const Texture::Region r = texture.regionInRoot();
    const auto w = static_cast<float>(entry->page->width);
    const auto h = static_cast<float>(entry->page->height);
    return PageRegion{entry->page->id, (entry->innerX + r.x) / w, (entry->innerY + r.y) / h,
                      (entry->innerX + r.x + r.width) / w, (entry->innerY + r.y + r.height) / h};
}

std::optional<Point> TextureCache::whiteTexel(PageId id) const {
    for (const auto& page : pages_) {
        if (page->id == id && page->atlas) {
            const PackedRect& s = page->whiteSlot;
            return Point{(s.x + s.width / 2.0f) / page->width,
                         (s.y + s.height / 2.0f) / page->height};
        }
    }
    return std::nullopt;
}

// Returns null when there is nothing to draw or no page can hold it. Neither case is stored, so
// the next locate() tries again.
TextureCache::Entry* TextureCache::pack(const Texture& root) {
    const Bitmap& pixels = root.bitmap();
    if (pixels.empty()) {
        return nullptr;
    }
    Entry entry;
    entry.texture = root.weak_from_this();
    // The border counts towards the space needed: a 100x50 picture asks for 102x52.
    const int paddedWidth = pixels.width + 2 * kBorder;
    const int paddedHeight = pixels.height + 2 * kBorder;
    if (paddedWidth <= pageSize_ && paddedHeight <= pageSize_) {
        // The first atlas page with room wins; a new page is made only when none has any.
        for (const auto& page : pages_) {
            if (!page->atlas) {
                continue;
            }
            if (auto slot = page->packer->allocate(paddedWidth, paddedHeight)) {
                entry.page = page.get();
                entry.slot = *slot;
                break;
            }
        }
        if (entry.page == nullptr) {
            entry.page = createAtlasPage();
            entry.slot = *entry.page->packer->allocate(paddedWidth, paddedHeight);
        }
        entry.innerX = entry.slot.x + kBorder;
        entry.innerY = entry.slot.y + kBorder;
    } else if (pixels.width <= backend_.maxPageSize() && pixels.height <= backend_.maxPageSize()) {
        // A picture alone on its page has no neighbours to bleed in, so it goes without a border
        // and innerX and innerY stay 0.
        entry.page = createOwnPage(pixels.width, pixels.height);
        entry.slot = {0, 0, pixels.width, pixels.height};
    } else {
        // The warning is given once per cache, since locate() may ask for the same picture
        // repeatedly.
        if (!warnedTooLarge_) {
            Log::warning(logLine("TextureCache - pack(", pixels.width, "x", pixels.height,
                                 "): larger than the device's largest page ",
                                 backend_.maxPageSize(), "; not drawn"));
            warnedTooLarge_ = true;
        }
        return nullptr;
    }
    ++entry.page->textures;
    uploadEntry(entry, pixels);
    // References to unordered_map elements survive rehashing, so this pointer holds until the
    // entry is erased.
    return &(entries_[root.id()] = entry);
}

TextureCache::Page* TextureCache::createAtlasPage() {
    auto page = std::make_unique<Page>();
    page->id = backend_.createPage(pageSize_, pageSize_, false);
    page->width = pageSize_;
    page->height = pageSize_;
    page->atlas = true;
    page->packer = std::make_unique<ShelfPacker>(pageSize_, pageSize_);
    page->whiteSlot = *page->packer->allocate(kWhiteSide, kWhiteSide);
    uploadWhite(*page);
    // Pages are held by unique_ptr so that the Page pointers in entries stay valid when the vector
    // grows or loses other pages.
    pages_.push_back(std::move(page));
    return pages_.back().get();
}

// The page keeps atlas false and has no packer, so pack() passes over it and whiteTexel() returns
// nullopt for it.
TextureCache::Page* TextureCache::createOwnPage(int width, int height) {
    auto page = std::make_unique<Page>();
    page->id = backend_.createPage(width, height, false);
    page->width = width;
    page->height = height;
    pages_.push_back(std::move(page));
    return pages_.back().get();
}

void TextureCache::uploadEntry(const Entry& entry, const Bitmap& pixels) {
    if (entry.page->atlas) {
        backend_.uploadToPage(entry.page->id, entry.slot.x, entry.slot.y,
                              withExtrudedBorder(pixels));
    } else {
        backend_.uploadToPage(entry.page->id, 0, 0, pixels);
    }
}

void TextureCache::uploadWhite(const Page& page) {
    backend_.uploadToPage(page.id, page.whiteSlot.x, page.whiteSlot.y,
                          Bitmap::filled(kWhiteSide, kWhiteSide, 0xffffffff));
}

// Only gives back the slot and the count; sweep() erases the map entry and drops the page.
void TextureCache::freeEntry(const Entry& entry) {
    if (entry.page->atlas) {
        entry.page->packer->release(entry.slot);
    }
    --entry.page->textures;
}

void TextureCache::sweep() {
    bool freed = false;
    for (auto it = entries_.begin(); it != entries_.end();) {
        const auto texture = it->second.texture.lock();
        // A live texture whose id moved on, say from 7 to 9 after setBitmap, no longer matches the
        // pixels stored under 7, so that entry goes as well.
        if (!texture || texture->id() != it->first) {
            freeEntry(it->second);
            it = entries_.erase(it);
            freed = true;
        } else {
            ++it;
        }
    }
    if (freed) {
        dropEmptyPages();
    }
}

void TextureCache::dropEmptyPages() {
    // The first atlas page stays, so that a screen change does not create it again.
    bool keptFirstAtlas = false;
    for (auto it = pages_.begin(); it != pages_.end();) {
        Page& page = **it;
        const bool firstAtlas = page.atlas && !keptFirstAtlas;
        keptFirstAtlas = keptFirstAtlas || page.atlas;
        if (page.textures == 0 && !firstAtlas) {
            backend_.destroyPage(page.id);
            it = pages_.erase(it);
        } else {
            ++it;
        }
    }
}

void TextureCache::restoreAfterContextLoss() {
    // Sweeping first leaves only entries whose textures still hold pixels to upload, and avoids
    // recreating pages that have just become empty.
    sweep();
    for (const auto& page : pages_) {
        // Pages get new ids in place while packers and slots stay untouched, so every picture
        // returns to its old position. This must precede the uploads below, which read the id
        // through the entry; a PageRegion obtained earlier still carries the old id.
        page->id = backend_.createPage(page->width, page->height, false);
        if (page->atlas) {
            uploadWhite(*page);
        }
    }
    for (const auto& [id, entry] : entries_) {
        if (const auto texture = entry.texture.lock()) {
            uploadEntry(entry, texture->bitmap());
        }
    }
    Log::info(logLine("TextureCache - restoreAfterContextLoss(pages: ", pages_.size(),
                      ", pictures: ", entries_.size(), ")"));
}

std::vector<PageId> TextureCache::pages() const {
    std::vector<PageId> ids;
    for (const auto& page : pages_) {
        ids.push_back(page->id);
    }
    return ids;
}

}  // namespace platform::display
