#pragma once

#include <optional>
#include <vector>

namespace platform::display {

// A pixel rectangle inside an atlas page.
struct PackedRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const PackedRect&) const = default;
};

// Places rectangles on a page in horizontal shelves and takes them back again. A rectangle goes
// onto the lowest shelf that fits it without wasting more than its own height, else onto a new
// shelf; freed spans are merged and an emptied shelf at the bottom gives its height back.
class ShelfPacker {
  public:
    ShelfPacker(int width, int height);

    // A free place of w × h, or nullopt when the page has none.
    std::optional<PackedRect> allocate(int width, int height);
    // Gives a place from allocate back.
    void release(const PackedRect& rect);
    // True when nothing is allocated.
    bool empty() const { return allocated_ == 0; }
    int width() const { return width_; }
    int height() const { return height_; }

  private:
    struct Span {
        int x = 0, width = 0;
    };
    struct Shelf {
        int y = 0, height = 0;
        std::vector<Span> free;  // sorted by x, never adjacent
    };

    static std::optional<int> takeSpan(Shelf& shelf, int width);
    static bool fits(const Shelf& shelf, int width, int height);

    int width_;
    int height_;
    int nextY_ = 0;
    int allocated_ = 0;
    std::vector<Shelf> shelves_;
};

}  // namespace platform::display
