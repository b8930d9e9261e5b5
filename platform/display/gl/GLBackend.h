#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/display/RenderBackend.h"
#include "platform/display/gl/GLHandles.h"
#include "platform/display/gl/GLPrograms.h"
#include "platform/display/gl/GLSurface.h"

namespace platform::display::gl {

// Which query tells of a reset by the GPU, when the driver has one.
enum class ResetQuery : std::uint8_t { None, Core, Arb, Ext };

// The drawing backend on OpenGL 3.3 core (or GL ES 3). Pages are textures, render targets have
// a framebuffer as well; a pass maps its units onto its viewport through one uniform, and each
// draw call uploads its quads into one streaming vertex buffer indexed by a shared quad index
// buffer. The window's frame is drawn into an offscreen framebuffer that present() copies to
// the window before swapping, so readPixels(0) gives the frame last drawn even after the swap.
// When the surface's context is made anew, every page is dropped, the device objects are built
// again and takeContextLoss() says so once.
class GLBackend final : public RenderBackend {
  public:
    // A backend on the surface's current context; nullptr with the reason when its shaders or
    // buffers cannot be made.
    static std::unique_ptr<GLBackend> create(std::shared_ptr<GLSurface> surface,
                                             std::string& error);
    ~GLBackend() override;
    GLBackend(const GLBackend&) = delete;
    GLBackend& operator=(const GLBackend&) = delete;

    const std::shared_ptr<GLSurface>& surface() const { return surface_; }
    // Draw calls issued since the last present, and in the frame last presented.
    int drawCallsThisFrame() const { return drawCalls_; }
    int drawCallsLastFrame() const { return lastFrameDrawCalls_; }
    // The pages alive now.
    size_t pageCount() const { return pages_.size(); }

    PageId createPage(int width, int height, bool renderTarget) override;
    void uploadToPage(PageId page, int x, int y, const Bitmap& bitmap) override;
    void destroyPage(PageId page) override;
    int maxPageSize() const override { return maxTextureSize_; }
    int drawableWidth() const override { return surface_->drawableWidth(); }
    int drawableHeight() const override { return surface_->drawableHeight(); }
    void beginPass(PageId target, const Viewport& viewport, float unitsWidth, float unitsHeight,
                   bool clear, std::uint32_t clearColor) override;
    void draw(const DrawState& state, std::span<const Vertex> quadVertices) override;
    void endPass() override;
    void present() override;
    bool takeContextLoss() override;
    Bitmap readPixels(PageId target) override;

  private:
    struct Page {
        int width = 0, height = 0;
        bool renderTarget = false;
        TextureHandle texture;
        FramebufferHandle framebuffer;  // render targets only
    };
    // The window's frame, kept offscreen.
    struct Frame {
        int width = 0, height = 0;
        TextureHandle texture;
        FramebufferHandle framebuffer;
    };
    struct Pass {
        bool active = false;
        PageId target = 0;
        GLuint framebuffer = 0;
        int width = 0, height = 0;
        float transform[4] = {1, 1, 0, 0};
    };

    explicit GLBackend(std::shared_ptr<GLSurface> surface);
    bool buildDevice(std::string& error);
    // Notices a context made anew since the last call; false while no context exists.
    bool deviceReady();
    void checkForReset();
    Page* findPage(PageId id);
    bool ensureFrame();
    void ensureIndices(size_t quads);
    void applyBlend(Blend blend);
    void fillTexture(GLuint texture, std::uint32_t rgba);
    void warnOnce(const std::string& line);

    std::shared_ptr<GLSurface> surface_;  // first member: the context outlives every handle
    std::uint64_t serial_ = 0;
    bool lost_ = false;
    bool ready_ = false;
    ResetQuery resetQuery_ = ResetQuery::None;

    GLPrograms programs_;
    VertexArrayHandle vertexArray_;
    BufferHandle vertices_;
    BufferHandle indices_;
    size_t indexedQuads_ = 0;
    SamplerHandle linear_;
    SamplerHandle nearest_;
    TextureHandle white_;
    FramebufferHandle scratch_;  // for clearing and reading pages without their own
    int maxTextureSize_ = 2048;

    Frame frame_;
    Pass pass_;
    std::optional<Blend> blend_;
    std::map<PageId, Page> pages_;
    PageId nextPage_ = 1;
    int drawCalls_ = 0;
    int lastFrameDrawCalls_ = 0;
    std::string lastWarning_;
};

}  // namespace platform::display::gl
