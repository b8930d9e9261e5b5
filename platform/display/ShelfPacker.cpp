/*
 * Divides a page into shelves stacked from the top, each with a list of free spans. allocate
 * chooses a shelf and cuts the rectangle from one of its spans; release puts the span back, merges
 * it with its neighbours and drops empty shelves from the end. nextY_ marks where the next shelf
 * would start.
 */
#include "platform/display/ShelfPacker.h"

#include <algorithm>

namespace platform::display {

ShelfPacker::ShelfPacker(int width, int height) : width_(width), height_(height) {}

bool ShelfPacker::fits(const Shelf& shelf, int width, int height) {
    if (shelf.height < height) {
        return false;
    }
    return std::any_of(shelf.free.begin(), shelf.free.end(),
                       [width](const Span& span) { return span.width >= width; });
}

// Takes the leftmost span that is wide enough and cuts from its left end. A span used up is
// erased, so no zero-width spans stay in the list.
std::optional<int> ShelfPacker::takeSpan(Shelf& shelf, int width) {
    for (auto it = shelf.free.begin(); it != shelf.free.end(); ++it) {
        if (it->width >= width) {
            const int x = it->x;
            it->x += width;
            it->width -= width;
            if (it->width == 0) {
                shelf.free.erase(it);
            }
            return x;
        }
    }
    return std::nullopt;
}

std::optional<PackedRect> ShelfPacker::allocate(int width, int height) {
    if (width <= 0 || height <= 0 || width > width_ || height > height_) {
        return std::nullopt;
    }
    // Best fit among shelves that waste little height.
    Shelf* best = nullptr;
    for (Shelf& shelf : shelves_) {
        // A rectangle 20 high accepts shelves 20 to 40 high here; taller ones are left for the
        // fallback below.
        const bool littleWaste = shelf.height <= height * 2;
        if (littleWaste && fits(shelf, width, height) && (!best || shelf.height < best->height)) {
            best = &shelf;
        }
    }
    if (best == nullptr && nextY_ + height <= height_) {
        // The new shelf is exactly as high as its first rectangle, and that height stays fixed
        // while the shelf exists.
        shelves_.push_back(Shelf{nextY_, height, {Span{0, width_}}});
        nextY_ += height;
        best = &shelves_.back();
    }
    if (best == nullptr) {
        // The page is full of shelves: accept any shelf tall enough.
        for (Shelf& shelf : shelves_) {
            if (fits(shelf, width, height) && (!best || shelf.height < best->height)) {
                best = &shelf;
            }
        }
    }
    if (best == nullptr) {
        return std::nullopt;
    }
    // fits has already found a wide enough span on this shelf, so x holds a value.
    const auto x = takeSpan(*best, width);
    ++allocated_;
    return PackedRect{*x, best->y, width, height};
}

// The rectangle must be one that allocate returned and that is still taken: the shelf is found by
// y alone, and the span goes back without a check for overlap.
void ShelfPacker::release(const PackedRect& rect) {
    const auto shelf = std::find_if(shelves_.begin(), shelves_.end(),
                                    [&rect](const Shelf& s) { return s.y == rect.y; });
    if (shelf == shelves_.end()) {
        return;
    }
    auto& spans = shelf->free;
    const auto at = std::lower_bound(spans.begin(), spans.end(), rect.x,
                                     [](const Span& span, int x) { return span.x < x; });
    auto inserted = spans.insert(at, Span{rect.x, rect.width});
    // Merge with the following and the preceding span when they touch.
    if (auto next = std::next(inserted);
        next != spans.end() && inserted->x + inserted->width == next->x) {
        inserted->width += next->width;
        spans.erase(next);
    }
    if (inserted != spans.begin()) {
        auto previous = std::prev(inserted);
        if (previous->x + previous->width == inserted->x) {
            previous->width += inserted->width;
            spans.erase(inserted);
        }
    }
    --allocated_;
    // Empty shelves at the bottom give their height back to the page.
    while (!shelves_.empty()) {
        const Shelf& last = shelves_.back();
        const bool wholeWidthFree =
            last.free.size() == 1 && last.free[0].x == 0 && last.free[0].width == width_;
        if (!wholeWidthFree) {
            break;
        }
        // An empty shelf with a used one after it stays until that one empties too; the loop then
        // removes both.
        nextY_ = last.y;
        shelves_.pop_back();
    }
}

}  // namespace platform::display
