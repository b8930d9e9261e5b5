/*
 * Stands in for a drawing device by recording what it is asked to do. Passes and draws gather in
 * the current frame from beginPass on, and present turns that into the last frame and starts an
 * empty one. Draws never change page pixels; those come from uploads, and are stored only when
 * pixel keeping is on. Using a page id that does not exist is counted as a stale reference instead
 * of failing. Page 0 means the window and has no record.
 */
#include "platform/display/HeadlessBackend.h"

#include <algorithm>
#include <cstring>

#include "platform/runtime/Log.h"

namespace platform::display {

using platform::runtime::Log;
using platform::runtime::logLine;

HeadlessBackend::HeadlessBackend(int drawableWidth, int drawableHeight, int maxPageSize)
    : drawableWidth_(drawableWidth), drawableHeight_(drawableHeight), maxPageSize_(maxPageSize) {}

void HeadlessBackend::setDrawableSize(int width, int height) {
    drawableWidth_ = width;
    drawableHeight_ = height;
}

const HeadlessBackend::PageRecord* HeadlessBackend::page(PageId id) const {
    // The pointer leads into pages_, so it must not be used after the page is destroyed or the
    // context is lost.
    const auto found = pages_.find(id);
    return found == pages_.end() ? nullptr : &found->second;
}

void HeadlessBackend::simulateContextLoss() {
    // The id counter is not reset, so ids from before the loss do not match pages made later and
    // show up as stale references.
    pages_.clear();
    contextLost_ = true;
}

PageId HeadlessBackend::createPage(int width, int height, bool renderTarget) {
    const PageId id = nextPage_++;
    PageRecord record;
    record.width = width;
    record.height = height;
    record.renderTarget = renderTarget;
    if (keepPixels_) {
        record.pixels = Bitmap::filled(width, height, 0x00000000);
    }
    pages_[id] = std::move(record);
    ++pagesCreated_;
    return id;
}

void HeadlessBackend::uploadToPage(PageId id, int x, int y, const Bitmap& bitmap) {
    const auto found = pages_.find(id);
    if (found == pages_.end()) {
        ++staleReferences_;
        Log::warning(logLine("HeadlessBackend - uploadToPage(", id, "): no such page"));
        return;
    }
    PageRecord& record = found->second;
    ++record.uploads;
    ++uploadCount_;
    // The whole bitmap counts, even the parts cut off below: 64 by 32 adds 2048. Widening before
    // the multiplication avoids int overflow.
    uploadedPixels_ += static_cast<long long>(bitmap.width) * bitmap.height;
    if (!keepPixels_ || record.pixels.empty()) {
        return;
    }
    for (int row = 0; row < bitmap.height; ++row) {
        const int ty = y + row;
        if (ty < 0 || ty >= record.height) {
            continue;
        }
        // Columns outside the page are cut. A bitmap 10 wide at x = -3 on a page 100 wide copies
        // columns 3 to 9 to page columns 0 to 6; at x = 95 it copies columns 0 to 4.
        const int first = std::max(0, -x);
        const int last = std::min(bitmap.width, record.width - x);
        // A bitmap wholly beside the page gives last <= first, and a negative difference would
        // turn into a huge size in memcpy.
        if (last > first) {
            std::memcpy(record.pixels.pixel(x + first, ty), bitmap.pixel(first, row),
                        static_cast<size_t>(last - first) * 4);
        }
    }
}

void HeadlessBackend::destroyPage(PageId id) {
    if (id != 0) {
        pages_.erase(id);
    }
}

void HeadlessBackend::beginPass(PageId target, const Viewport& viewport, float unitsWidth,
                                float unitsHeight, bool clear, std::uint32_t clearColor) {
    // A missing target is counted, but the pass is still recorded so that the frame shows what was
    // requested.
    if (target != 0 && pages_.find(target) == pages_.end()) {
        ++staleReferences_;
    }
    currentTarget_ = target;
    inPass_ = true;
    currentFrame_.passes.push_back(
        PassRecord{target, viewport, unitsWidth, unitsHeight, clear, clearColor});
}

void HeadlessBackend::draw(const DrawState& state, std::span<const Vertex> quadVertices) {
    if (state.page != 0 && pages_.find(state.page) == pages_.end()) {
        ++staleReferences_;
    }
    DrawRecord record;
    record.target = currentTarget_;
    record.state = state;
    record.vertexCount = static_cast<int>(quadVertices.size());
    // The span refers to the caller's memory, so vertices needed after this call must be copied.
    // The count is kept either way.
    if (recordVertices_) {
        record.vertices.assign(quadVertices.begin(), quadVertices.end());
    }
    currentFrame_.draws.push_back(std::move(record));
}

void HeadlessBackend::endPass() {
    inPass_ = false;
}

void HeadlessBackend::present() {
    lastFrame_ = std::move(currentFrame_);
    // A moved-from frame has no guaranteed contents, so a new one is assigned before the next pass
    // is recorded.
    currentFrame_ = Frame{};
    ++framesPresented_;
}

bool HeadlessBackend::takeContextLoss() {
    const bool lost = contextLost_;
    // Reading the loss clears it, so each simulated loss is reported once.
    contextLost_ = false;
    return lost;
}

Bitmap HeadlessBackend::readPixels(PageId target) {
    if (target == 0) {
        return Bitmap::filled(drawableWidth_, drawableHeight_, 0x00000000);
    }
    const PageRecord* record = page(target);
    if (record == nullptr) {
        return {};
    }
    // A page without stored pixels gives a zero-filled bitmap of its size, while an unknown page
    // gives a default bitmap, so callers can tell them apart.
    return record->pixels.empty() ? Bitmap::filled(record->width, record->height, 0x00000000)
                                  : record->pixels;
}

}  // namespace platform::display
