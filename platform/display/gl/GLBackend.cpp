/*
 * Turns pages, passes and lists of quads into GL calls on the context that a shared surface owns.
 * A caller opens a pass, which picks a target and works out the unit-to-clip transform, issues
 * draws that read that pass state, closes it, and then presents the offscreen frame. The entry
 * points that need GL first go through deviceReady(), which compares the surface's context serial
 * with the one the device objects were built for and rebuilds them when it differs. After the
 * swap, present() asks the driver about a reset and may have the surface replace its context; a
 * later deviceReady() sees the new serial. Page ids from before a loss stay unknown afterwards, so
 * callers ask takeContextLoss() and create their pages again.
 */
#include "platform/display/gl/GLBackend.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "platform/display/gl/GLPixels.h"
#include "platform/runtime/Log.h"

namespace platform::display::gl {

using platform::runtime::Log;
using platform::runtime::logLine;

namespace {

// Two floats of position, two of texture coordinates and four colour bytes make 8 + 8 + 4 = 20.
// Padding or a new field would change the stride and needs matching attribute pointers in
// buildDevice().
static_assert(sizeof(Vertex) == 20, "vertices are uploaded as they are laid out in memory");

// Room for 1024 quads means 6144 indices; ensureIndices() grows the buffer when a draw needs more.
constexpr size_t kInitialIndexedQuads = 1024;

// Clear colours come as straight 0xRRGGBBAA; pages hold premultiplied ones.
void setClearColor(std::uint32_t rgba) {
    // Alpha is the low byte and scales the other three. For 0xff000080, a is 128/255, about 0.502,
    // so red is cleared to 0.502 rather than 1.
    const float a = static_cast<float>(rgba & 0xff) / 255.0f;
    const auto channel = [&](int shift) {
        return static_cast<float>((rgba >> shift) & 0xff) / 255.0f * a;
    };
    glClearColor(channel(24), channel(16), channel(8), a);
}

// A sampler bound to a texture unit overrides the texture's own filter and wrap settings, so
// draw() can switch smoothing per call without touching the page. Clamping keeps linear filtering
// at a page's edge from mixing in the opposite edge.
void configureSampler(GLuint sampler, GLint filter) {
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, filter);
    glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, filter);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

// Leaves the new texture bound to the active unit. With null pixels the storage is allocated but
// its contents are undefined, so createPage() clears it afterwards.
TextureHandle makeTexture(int width, int height, const void* pixels) {
    TextureHandle texture = TextureHandle::create();
    glBindTexture(GL_TEXTURE_2D, texture.id());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Only level 0 is ever given storage, so the mipmap chain is declared to end there.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    return texture;
}

// A framebuffer drawing into `texture`; empty when the driver refuses the combination.
FramebufferHandle makeFramebuffer(GLuint texture) {
    // On success the framebuffer stays bound for both drawing and reading; createPage() relies on
    // this to clear the page right after.
    FramebufferHandle framebuffer = FramebufferHandle::create();
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer.id());
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        return {};
    }
    return framebuffer;
}

// The colour matrix's 4 × 4 part in GL's column order, and its offsets.
void matrixUniforms(const Program& program, const ColorMatrix& matrix) {
    float columns[16];
    float offsets[4];
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col) {
            // The source holds rows of five values, four factors and an offset, while GL wants
            // columns. The factor in row 0, column 1 is values[1] and goes to columns[4]; row 0's
            // offset is values[4].
            columns[col * 4 + row] = matrix.values[row * 5 + col];
        }
        offsets[row] = matrix.values[row * 5 + 4];
    }
    glUniformMatrix4fv(program.matrix, 1, GL_FALSE, columns);
    glUniform4fv(program.offset, 1, offsets);
}

// Picks the entry point once per context, because calling one the driver lacks is not allowed.
// epoxy reports versions as ten times the major plus the minor, so 45 means OpenGL 4.5, where the
// query became core.
ResetQuery availableResetQuery() {
    if (epoxy_is_desktop_gl() && epoxy_gl_version() >= 45) {
        return ResetQuery::Core;
    }
    if (epoxy_has_gl_extension("GL_KHR_robustness")) {
        return ResetQuery::Core;
    }
    if (epoxy_has_gl_extension("GL_ARB_robustness")) {
        return ResetQuery::Arb;
    }
    if (epoxy_has_gl_extension("GL_EXT_robustness")) {
        return ResetQuery::Ext;
    }
    return ResetQuery::None;
}

// Without a query the answer is GL_NO_ERROR, and a loss can then only show through glGetError() in
// checkForReset().
GLenum queryReset(ResetQuery query) {
    switch (query) {
        case ResetQuery::Core:
            return glGetGraphicsResetStatus();
        case ResetQuery::Arb:
            return glGetGraphicsResetStatusARB();
        case ResetQuery::Ext:
            return glGetGraphicsResetStatusEXT();
        case ResetQuery::None:
            break;
    }
    return GL_NO_ERROR;
}

}  // namespace

// The constructor only stores the surface; the GL objects are made in buildDevice(), which can
// report failure. When it fails, the partly built backend is destroyed here and the caller gets
// nullptr with the reason.
std::unique_ptr<GLBackend> GLBackend::create(std::shared_ptr<GLSurface> surface,
                                             std::string& error) {
    if (!surface || !surface->hasContext()) {
        error = "no GL context";
        return nullptr;
    }
    std::unique_ptr<GLBackend> backend(new GLBackend(std::move(surface)));
    if (!backend->buildDevice(error)) {
        return nullptr;
    }
    return backend;
}

GLBackend::GLBackend(std::shared_ptr<GLSurface> surface) : surface_(std::move(surface)) {}

GLBackend::~GLBackend() = default;

// Runs at creation and again for a replacement context. ready_ turns true only at the very end, so
// a failure leaves the backend refusing work instead of drawing with half its objects.
bool GLBackend::buildDevice(std::string& error) {
    serial_ = surface_->contextSerial();
    ready_ = false;
    if (!programs_.build(surface_->isGles(), error)) {
        return false;
    }

    vertexArray_ = VertexArrayHandle::create();
    // The vertex array records the attribute layout and the index buffer binding, so it has to be
    // bound before either is set.
    glBindVertexArray(vertexArray_.id());
    vertices_ = BufferHandle::create();
    glBindBuffer(GL_ARRAY_BUFFER, vertices_.id());
    glEnableVertexAttribArray(0);
    // Each pointer call captures the buffer bound to GL_ARRAY_BUFFER at that moment. draw() later
    // refills the same buffer object, so the layout need not be set again.
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<const void*>(offsetof(Vertex, x)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<const void*>(offsetof(Vertex, u)));
    glEnableVertexAttribArray(2);
    // Colour bytes are normalised, so 255 reaches the shader as 1.0.
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex),
                          reinterpret_cast<const void*>(offsetof(Vertex, color)));
    indices_ = BufferHandle::create();
    // The new index buffer is empty whatever the old one held; without this reset ensureIndices()
    // would take it as already filled.
    indexedQuads_ = 0;
    ensureIndices(kInitialIndexedQuads);

    linear_ = SamplerHandle::create();
    configureSampler(linear_.id(), GL_LINEAR);
    nearest_ = SamplerHandle::create();
    configureSampler(nearest_.id(), GL_NEAREST);
    // Bound by draw() when a quad has no page, so the untextured case needs no separate path.
    const std::uint8_t white[4] = {255, 255, 255, 255};
    white_ = makeTexture(1, 1, white);
    scratch_ = FramebufferHandle::create();

    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    maxTextureSize_ = maxSize > 0 ? maxSize : 2048;
    resetQuery_ = availableResetQuery();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    frame_ = Frame{};
    pass_ = Pass{};
    // The blend state of a new context is not what the cache remembers. An empty value matches no
    // mode, so the next applyBlend() sets it for certain.
    blend_.reset();
    ready_ = true;
    return true;
}

// Besides answering, this carries out the switch to a new context, so it can drop pages, the frame
// and the open pass. If the rebuild fails, ready_ stays false and no new attempt is made until the
// serial changes again.
bool GLBackend::deviceReady() {
    if (serial_ != surface_->contextSerial()) {
        // Every name of the old context is void: forget the pages (their handles do not delete
        // what is already gone) and build the device objects in the new one.
        pages_.clear();
        frame_ = Frame{};
        pass_ = Pass{};
        lost_ = true;
        serial_ = surface_->contextSerial();
        ready_ = false;
        if (surface_->hasContext()) {
            std::string error;
            if (!buildDevice(error)) {
                Log::error(logLine("GLBackend - the new context cannot draw: ", error));
            }
        }
        Log::info(logLine("GLBackend - context ", serial_, " replaces the lost one"));
    }
    return ready_ && surface_->hasContext();
}

// Called after the swap. It only asks the surface for a new context; pages and device objects are
// dealt with when deviceReady() next finds a different serial.
void GLBackend::checkForReset() {
    bool reset = queryReset(resetQuery_) != GL_NO_ERROR;
    // A lost context may answer GL_CONTEXT_LOST for ever, so the flags are read a few times only.
    for (int i = 0; i < 8; ++i) {
        const GLenum failure = glGetError();
        if (failure == GL_NO_ERROR) {
            break;
        }
        if (failure == GL_CONTEXT_LOST) {
            reset = true;
            break;
        }
        // Ordinary errors are only logged and do not replace the context.
        warnOnce(logLine("GLBackend - GL error 0x", std::hex, failure));
    }
    if (reset) {
        Log::warning("GLBackend - the GPU lost the context; making a new one");
        std::string error;
        surface_->recreateContext(error);
    }
}

GLBackend::Page* GLBackend::findPage(PageId id) {
    const auto found = pages_.find(id);
    return found == pages_.end() ? nullptr : &found->second;
}

// Compares with the last warning only: the same fault in every frame is logged once, but two
// alternating ones are logged each time.
void GLBackend::warnOnce(const std::string& line) {
    if (line != lastWarning_) {
        lastWarning_ = line;
        Log::warning(line);
    }
}

// Clears a texture that has no framebuffer of its own by attaching it to the scratch one for a
// moment. Detaching matters, since an attachment would keep the texture's storage alive after its
// page is destroyed. The scratch framebuffer stays bound, which is why draw() binds the pass's
// target again.
void GLBackend::fillTexture(GLuint texture, std::uint32_t rgba) {
    glBindFramebuffer(GL_FRAMEBUFFER, scratch_.id());
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    setClearColor(rgba);
    glClear(GL_COLOR_BUFFER_BIT);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
}

// An id is used up and returned even on failure, so callers always get a nonzero one; 0 stands for
// the window's frame or for no page. A failed id is simply absent from pages_, and later calls
// with it warn or do nothing.
PageId GLBackend::createPage(int width, int height, bool renderTarget) {
    const PageId id = nextPage_++;
    if (!deviceReady()) {
        return id;  // unknown to every later call, until the loss is taken and pages remade
    }
    if (width <= 0 || height <= 0 || width > maxTextureSize_ || height > maxTextureSize_) {
        warnOnce(logLine("GLBackend - createPage(", width, "x", height, "): beyond ",
                         maxTextureSize_, " pixels"));
        return id;
    }
    Page page;
    page.width = width;
    page.height = height;
    page.renderTarget = renderTarget;
    page.texture = makeTexture(width, height, nullptr);
    if (renderTarget) {
        page.framebuffer = makeFramebuffer(page.texture.id());
        if (!page.framebuffer) {
            warnOnce(
                logLine("GLBackend - createPage(", width, "x", height, "): no framebuffer for it"));
            return id;
        }
        // makeFramebuffer() left the page's framebuffer bound, so this clears the new page to
        // transparent.
        setClearColor(0);
        glClear(GL_COLOR_BUFFER_BIT);
    } else {
        fillTexture(page.texture.id(), 0);
    }
    pages_.emplace(id, std::move(page));
    return id;
}

// An upload that does not fit is refused whole, not clipped: 64 pixels at x = 200 would end at 264
// and are rejected by a page 256 wide.
void GLBackend::uploadToPage(PageId id, int x, int y, const Bitmap& bitmap) {
    if (!deviceReady() || bitmap.empty()) {
        return;
    }
    Page* page = findPage(id);
    if (page == nullptr) {
        warnOnce(logLine("GLBackend - uploadToPage(", id, "): no such page"));
        return;
    }
    const bool fits = x >= 0 && y >= 0 && x + bitmap.width <= page->width &&
                      y + bitmap.height <= page->height &&
                      bitmap.pixels.size() >= static_cast<size_t>(bitmap.width) * bitmap.height * 4;
    if (!fits) {
        warnOnce(logLine("GLBackend - uploadToPage(", id, "): ", bitmap.width, "x", bitmap.height,
                         " at ", x, ",", y, " does not fit ", page->width, "x", page->height));
        return;
    }
    // Bitmaps come with straight alpha, whereas pages and the blend modes work on premultiplied
    // colour.
    const std::vector<std::uint8_t> pixels = premultipliedPixels(bitmap);
    glBindTexture(GL_TEXTURE_2D, page->texture.id());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, bitmap.width, bitmap.height, GL_RGBA, GL_UNSIGNED_BYTE,
                    pixels.data());
}

void GLBackend::destroyPage(PageId id) {
    pages_.erase(id);
}

// Keeps the offscreen frame as large as the drawable area, and reuses it while the size is
// unchanged.
bool GLBackend::ensureFrame() {
    const int width = surface_->drawableWidth();
    const int height = surface_->drawableHeight();
    if (width <= 0 || height <= 0) {
        return false;  // minimised
    }
    if (frame_.framebuffer && frame_.width == width && frame_.height == height) {
        return true;
    }
    // The replacement is built aside and moved in only when complete, so a refused framebuffer
    // leaves the former frame readable.
    Frame frame;
    frame.width = width;
    frame.height = height;
    frame.texture = makeTexture(width, height, nullptr);
    frame.framebuffer = makeFramebuffer(frame.texture.id());
    if (!frame.framebuffer) {
        warnOnce(logLine("GLBackend - no offscreen frame of ", width, "x", height));
        return false;
    }
    frame_ = std::move(frame);
    return true;
}

void GLBackend::beginPass(PageId target, const Viewport& viewport, float unitsWidth,
                          float unitsHeight, bool clear, std::uint32_t clearColor) {
    // Resetting first means that every early return below leaves the pass inactive, and draw()
    // then ignores its quads.
    pass_ = Pass{};
    if (!deviceReady() || unitsWidth <= 0 || unitsHeight <= 0) {
        return;
    }
    int width = 0;
    int height = 0;
    if (target == 0) {
        if (!ensureFrame()) {
            return;
        }
        pass_.framebuffer = frame_.framebuffer.id();
        width = frame_.width;
        height = frame_.height;
    } else {
        const Page* page = findPage(target);
        if (page == nullptr || !page->renderTarget) {
            warnOnce(logLine("GLBackend - beginPass(", target, "): not a render target"));
            return;
        }
        pass_.framebuffer = page->framebuffer.id();
        width = page->width;
        height = page->height;
    }
    pass_.active = true;
    pass_.target = target;
    pass_.width = width;
    pass_.height = height;

    // Units go to the target's pixels through the viewport (which may start off the target or
    // reach past it), then to clip space. The window counts its rows from the bottom; a page's
    // first row is the top of its picture, as uploads and sampling take it.
    const float pixelsX = viewport.width / unitsWidth;
    // For 400 × 300 units on a full 800 × 600 window, pixelsX is 2 and transform[0] is 2 * 2 / 800
    // = 0.005 with offset -1, so x = 400 lands on 1, the right edge. Vertically the window's scale
    // is negative with offset 1, so y = 0 is the top and y = 300 gives -1, the bottom.
    const float pixelsY = viewport.height / unitsHeight;
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    pass_.transform[0] = 2 * pixelsX / w;
    pass_.transform[2] = 2 * viewport.x / w - 1;
    if (target == 0) {
        pass_.transform[1] = -2 * pixelsY / h;
        pass_.transform[3] = 1 - 2 * viewport.y / h;
    } else {
        pass_.transform[1] = 2 * pixelsY / h;
        pass_.transform[3] = 2 * viewport.y / h - 1;
    }

    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, pass_.framebuffer);
    // The GL viewport covers the whole target; the caller's viewport lives only in the transform
    // and therefore does not clip quads that reach outside it.
    glViewport(0, 0, width, height);
    // With the scissor test off, the clear fills the whole target, not just the caller's viewport.
    if (clear) {
        setClearColor(clearColor);
        glClear(GL_COLOR_BUFFER_BIT);
    }
}

// Caches the mode to skip redundant state changes, which holds only while blending is changed
// nowhere else in this context.
void GLBackend::applyBlend(Blend blend) {
    if (blend_ == blend) {
        return;
    }
    blend_ = blend;
    if (blend == Blend::None) {
        glDisable(GL_BLEND);
        return;
    }
    glEnable(GL_BLEND);
    switch (blend) {
        case Blend::Normal:
            // Source colours are already multiplied by alpha, so the source factor is one;
            // GL_SRC_ALPHA would apply alpha twice and darken soft edges.
            glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            break;
        case Blend::Add:
            glBlendFunc(GL_ONE, GL_ONE);
            break;
        case Blend::Multiply:
            // Gives source * target + target * (1 - alpha), so a fully transparent source leaves
            // the target as it was.
            glBlendFunc(GL_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA);
            break;
        case Blend::Screen:
            // Gives source + target * (1 - source), which brightens without going past 1.
            glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_COLOR);
            break;
        case Blend::None:
            break;
    }
}

// Binds the vertex array and index buffer even when nothing has to grow, because draw() relies on
// both being bound afterwards.
void GLBackend::ensureIndices(size_t quads) {
    glBindVertexArray(vertexArray_.id());
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices_.id());
    if (quads <= indexedQuads_) {
        return;
    }
    // At least doubling keeps rebuilds rare: a request for 1500 quads after 1024 makes room for
    // 2048.
    const size_t count = std::max(quads, indexedQuads_ * 2);
    // Corners come top-left, top-right, bottom-left, bottom-right.
    std::vector<GLuint> indices;
    indices.reserve(count * 6);
    // Quad 1 starts at vertex 4 and yields 4, 5, 6 and 5, 7, 6, two triangles sharing the diagonal
    // from top-right to bottom-left.
    for (GLuint quad = 0; quad < count; ++quad) {
        const GLuint first = quad * 4;
        for (const GLuint corner : {0u, 1u, 2u, 1u, 3u, 2u}) {
            indices.push_back(first + corner);
        }
    }
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(GLuint)),
                 indices.data(), GL_STATIC_DRAW);
    indexedQuads_ = count;
}

void GLBackend::draw(const DrawState& state, std::span<const Vertex> quadVertices) {
    // Vertices beyond the last full group of four are dropped: ten make two quads.
    const size_t quads = quadVertices.size() / 4;
    if (!pass_.active || quads == 0 || !deviceReady()) {
        return;
    }
    GLuint texture = white_.id();
    if (state.page != 0) {
        const Page* page = findPage(state.page);
        if (page == nullptr) {
            warnOnce(logLine("GLBackend - draw(): no page ", state.page));
            return;
        }
        // Sampling a texture while drawing into it is undefined in GL, so such a draw is skipped.
        if (state.page == pass_.target) {
            warnOnce(logLine("GLBackend - draw(): page ", state.page, " is the pass's target"));
            return;
        }
        texture = page->texture.id();
    }

    const Program& program = programs_[state.shader];
    glUseProgram(program.handle.id());
    glUniform4fv(program.transform, 1, pass_.transform);
    glUniform1f(program.colorScale, state.colorScale);
    if (state.shader == Shader::ColorMatrix) {
        matrixUniforms(program, state.matrix);
    } else if (state.shader == Shader::BlurHorizontal) {
        glUniform2f(program.step, state.blurStep, 0);
    } else if (state.shader == Shader::BlurVertical) {
        glUniform2f(program.step, 0, state.blurStep);
    }
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    // The sampler's filter wins over the GL_LINEAR set when the texture was made.
    glBindSampler(0, state.smoothing ? linear_.id() : nearest_.id());
    applyBlend(state.blend);

    // Creating or reading pages between draws binds other framebuffers.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, pass_.framebuffer);
    glViewport(0, 0, pass_.width, pass_.height);

    ensureIndices(quads);
    glBindBuffer(GL_ARRAY_BUFFER, vertices_.id());
    // New storage for each draw lets the driver hand out fresh memory instead of waiting for
    // earlier draws that still read the old contents.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(quads * 4 * sizeof(Vertex)),
                 quadVertices.data(), GL_STREAM_DRAW);
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(quads * 6), GL_UNSIGNED_INT, nullptr);
    ++drawCalls_;
}

void GLBackend::endPass() {
    pass_ = Pass{};
}

void GLBackend::present() {
    // The counters roll over before the device check, so a frame without a context still closes
    // its count.
    lastFrameDrawCalls_ = drawCalls_;
    drawCalls_ = 0;
    if (!deviceReady()) {
        return;
    }
    if (frame_.framebuffer) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, frame_.framebuffer.id());
        // Framebuffer 0 is the window's own back buffer. The copy is one to one, so GL_NEAREST
        // loses nothing.
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glBlitFramebuffer(0, 0, frame_.width, frame_.height, 0, 0, frame_.width, frame_.height,
                          GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    surface_->swap();
    checkForReset();
}

bool GLBackend::takeContextLoss() {
    // Called for its side effect: it notices a context replaced since the last call, so that loss
    // is reported now. Reading the flag also clears it.
    deviceReady();
    const bool lost = lost_;
    lost_ = false;
    return lost;
}

Bitmap GLBackend::readPixels(PageId target) {
    if (!deviceReady()) {
        return {};
    }
    if (target == 0) {
        if (!frame_.framebuffer) {
            // Before any pass has drawn to the window there is no frame, so the result is a bitmap
            // of the drawable size filled with opaque black.
            return Bitmap::filled(drawableWidth(), drawableHeight(), 0x000000ff);
        }
        // The frame was drawn with its top row at the highest GL row, while pages keep their first
        // row at row 0; the layout argument tells the two apart.
        return readFramebuffer(frame_.framebuffer.id(), frame_.width, frame_.height,
                               FramebufferLayout::Screen);
    }
    Page* page = findPage(target);
    if (page == nullptr) {
        return {};
    }
    if (page->renderTarget) {
        return readFramebuffer(page->framebuffer.id(), page->width, page->height,
                               FramebufferLayout::Picture);
    }
    // A plain page has no framebuffer, so it borrows the scratch one for the read and is detached
    // again afterwards.
    glBindFramebuffer(GL_FRAMEBUFFER, scratch_.id());
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, page->texture.id(),
                           0);
    Bitmap pixels =
        readFramebuffer(scratch_.id(), page->width, page->height, FramebufferLayout::Picture);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    return pixels;
}

}  // namespace platform::display::gl
