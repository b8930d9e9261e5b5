#include "platform/display/VisibleBands.h"

#include <algorithm>

namespace platform::display {
namespace {

// Columns left..right (right excluded) of a row; empty when left >= right.
struct Span {
    int left = 0;
    int right = 0;
    bool empty() const { return left >= right; }
    int width() const { return empty() ? 0 : right - left; }
    Span united(const Span& other) const {
        if (empty()) {
            return other;
        }
        if (other.empty()) {
            return *this;
        }
        return {std::min(left, other.left), std::max(right, other.right)};
    }
};

// The columns of each row from its first pixel that is not fully transparent to its last.
std::vector<Span> visibleSpans(const Bitmap& bitmap, const Texture::Region& r) {
    std::vector<Span> spans(static_cast<size_t>(r.height));
    for (int y = 0; y < r.height; ++y) {
        const auto seen = [&](int x) { return bitmap.pixel(r.x + x, r.y + y)[3] != 0; };
        int left = 0;
        while (left < r.width && !seen(left)) {
            ++left;
        }
        if (left == r.width) {
            continue;
        }
        int right = r.width;
        while (!seen(right - 1)) {
            --right;
        }
        spans[static_cast<size_t>(y)] = {left, right};
    }
    return spans;
}

// Each row's span grown by one texel every way: what samples on that row can blend in.
std::vector<Span> grownSpans(const std::vector<Span>& spans, int width) {
    const int rows = static_cast<int>(spans.size());
    std::vector<Span> grown(spans.size());
    for (int y = 0; y < rows; ++y) {
        Span near;
        for (int j = std::max(y - 1, 0); j <= std::min(y + 1, rows - 1); ++j) {
            near = near.united(spans[static_cast<size_t>(j)]);
        }
        if (!near.empty()) {
            grown[static_cast<size_t>(y)] = {std::max(near.left - 1, 0),
                                             std::min(near.right + 1, width)};
        }
    }
    return grown;
}

struct Band {
    int top = 0;
    int rows = 0;     // up to the last row with a span
    int allRows = 0;  // with the empty rows taken in after it
    Span columns;
    long long used = 0;  // texels of the rows' own spans

    long long area(int rowCount) const {
        return static_cast<long long>(columns.width()) * rowCount;
    }
};

}  // namespace

std::vector<Texture::Region> findVisibleBands(const Bitmap& bitmap, const Texture::Region& within) {
    std::vector<Texture::Region> bands;
    if (bitmap.empty() || within.width <= 0 || within.height <= 0) {
        return bands;
    }
    const std::vector<Span> spans = grownSpans(visibleSpans(bitmap, within), within.width);
    // The band being grown; a plain value with a flag rather than an optional, which GCC's
    // flow analysis takes for read before it is set.
    Band open;
    bool isOpen = false;
    const auto close = [&] {
        if (isOpen) {
            bands.push_back({open.columns.left, open.top, open.columns.width(), open.rows});
            isOpen = false;
        }
    };
    for (int y = 0; y < within.height; ++y) {
        const Span& span = spans[static_cast<size_t>(y)];
        if (isOpen) {
            Band grown = open;
            grown.columns = grown.columns.united(span);
            grown.allRows += 1;
            grown.used += span.width();
            if (!span.empty()) {
                grown.rows = grown.allRows;
            }
            const long long area = grown.area(grown.allRows);
            if (area - grown.used <= std::max<long long>(kWasteAllowed, area / 16)) {
                open = grown;
                continue;
            }
            close();
        }
        if (!span.empty()) {
            open = Band{y, 1, 1, span, span.width()};
            isOpen = true;
        }
    }
    close();
    return bands;
}

}  // namespace platform::display
