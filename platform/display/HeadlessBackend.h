#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "platform/display/RenderBackend.h"

namespace platform::display {

// A drawing backend with no window and no GPU, for runs that check or time drawing. It records
// every pass and draw call of each frame (as the GL backend would issue them), keeps the pages that
// were created with their sizes and upload counts (and, if asked, their uploaded pixels), and can
// pretend that the GPU context was lost.
class HeadlessBackend : public RenderBackend {
  public:
    struct PassRecord {
        PageId target = 0;
        Viewport viewport;
        float unitsWidth = 0, unitsHeight = 0;
        bool clear = false;
        std::uint32_t clearColor = 0;
    };
    struct DrawRecord {
        PageId target = 0;  // the pass's target
        DrawState state;
        int vertexCount = 0;
        std::vector<Vertex> vertices;  // empty when vertex recording is off
    };
    struct Frame {
        std::vector<PassRecord> passes;
        std::vector<DrawRecord> draws;
    };
    struct PageRecord {
        int width = 0, height = 0;
        bool renderTarget = false;
        int uploads = 0;
        Bitmap pixels;  // what was uploaded, when pixels are kept
    };

    explicit HeadlessBackend(int drawableWidth = 1000, int drawableHeight = 1280,
                             int maxPageSize = 4096);

    // The window's size changes (send a Resized event to the engine as well).
    void setDrawableSize(int width, int height);
    // Keep uploaded pixels so that readPixels returns them (off by default).
    void setKeepPixels(bool keep) { keepPixels_ = keep; }
    // Keep the vertices of every draw call (on by default).
    void setRecordVertices(bool record) { recordVertices_ = record; }

    // The frame last presented, and what was recorded since.
    const Frame& lastFrame() const { return lastFrame_; }
    const Frame& currentFrame() const { return currentFrame_; }
    // The draw calls of the frame last presented.
    const std::vector<DrawRecord>& drawCalls() const { return lastFrame_.draws; }
    int framesPresented() const { return framesPresented_; }

    // The pages alive now.
    const std::map<PageId, PageRecord>& pages() const { return pages_; }
    const PageRecord* page(PageId id) const;
    int pagesCreated() const { return pagesCreated_; }
    int uploadCount() const { return uploadCount_; }
    // The pixels of every upload so far, added up.
    long long uploadedPixels() const { return uploadedPixels_; }
    // Draw calls or uploads that named a page that does not exist (a bug in the caller).
    int staleReferences() const { return staleReferences_; }

    // Drops every page and reports the loss once through takeContextLoss.
    void simulateContextLoss();

    PageId createPage(int width, int height, bool renderTarget) override;
    void uploadToPage(PageId page, int x, int y, const Bitmap& bitmap) override;
    void destroyPage(PageId page) override;
    int maxPageSize() const override { return maxPageSize_; }
    int drawableWidth() const override { return drawableWidth_; }
    int drawableHeight() const override { return drawableHeight_; }
    void beginPass(PageId target, const Viewport& viewport, float unitsWidth, float unitsHeight,
                   bool clear, std::uint32_t clearColor) override;
    void draw(const DrawState& state, std::span<const Vertex> quadVertices) override;
    void endPass() override;
    void present() override;
    bool takeContextLoss() override;
    Bitmap readPixels(PageId target) override;

  private:
    int drawableWidth_;
    int drawableHeight_;
    int maxPageSize_;
    bool keepPixels_ = false;
    bool recordVertices_ = true;
    bool contextLost_ = false;
    PageId nextPage_ = 1;
    PageId currentTarget_ = 0;
    bool inPass_ = false;
    int pagesCreated_ = 0;
    int uploadCount_ = 0;
    long long uploadedPixels_ = 0;
    int staleReferences_ = 0;
    int framesPresented_ = 0;
    std::map<PageId, PageRecord> pages_;
    Frame currentFrame_;
    Frame lastFrame_;
};

}  // namespace platform::display
