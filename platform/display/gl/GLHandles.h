#pragma once

#include <epoxy/gl.h>

#include <cstdint>
#include <utility>

namespace platform::display::gl {

// Every GL context this process creates gets a new generation number, and a context that is
// destroyed ends its generation. A handle deletes its object only while the generation it was
// made in is still current: after a lost or destroyed context the old names mean nothing (a new
// context may hand the same numbers out again), so they are forgotten, never deleted.
std::uint64_t contextGeneration();
// Called by whoever creates or destroys a context, right after doing so.
void startContextGeneration();

// An owned GL object name of one kind; `Kind` says how to make and delete it.
template <typename Kind>
class Handle {
  public:
    Handle() = default;
    // Takes ownership of a name made in the current context.
    explicit Handle(GLuint id) : id_(id), generation_(contextGeneration()) {}
    ~Handle() { reset(); }

    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    Handle(Handle&& other) noexcept
        : id_(std::exchange(other.id_, 0)), generation_(other.generation_) {}
    Handle& operator=(Handle&& other) noexcept {
        if (this != &other) {
            reset();
            id_ = std::exchange(other.id_, 0);
            generation_ = other.generation_;
        }
        return *this;
    }

    // A new object of this kind in the current context.
    static Handle create() { return Handle(Kind::create()); }

    // The GL name, 0 when empty.
    GLuint id() const { return id_; }
    explicit operator bool() const { return id_ != 0; }
    // Deletes the object if its context is still the current one, and empties the handle.
    void reset() {
        if (id_ != 0 && generation_ == contextGeneration()) {
            Kind::destroy(id_);
        }
        id_ = 0;
    }

  private:
    GLuint id_ = 0;
    std::uint64_t generation_ = 0;
};

struct TextureKind {
    static GLuint create() {
        GLuint id = 0;
        glGenTextures(1, &id);
        return id;
    }
    static void destroy(GLuint id) { glDeleteTextures(1, &id); }
};
struct BufferKind {
    static GLuint create() {
        GLuint id = 0;
        glGenBuffers(1, &id);
        return id;
    }
    static void destroy(GLuint id) { glDeleteBuffers(1, &id); }
};
struct FramebufferKind {
    static GLuint create() {
        GLuint id = 0;
        glGenFramebuffers(1, &id);
        return id;
    }
    static void destroy(GLuint id) { glDeleteFramebuffers(1, &id); }
};
struct VertexArrayKind {
    static GLuint create() {
        GLuint id = 0;
        glGenVertexArrays(1, &id);
        return id;
    }
    static void destroy(GLuint id) { glDeleteVertexArrays(1, &id); }
};
struct SamplerKind {
    static GLuint create() {
        GLuint id = 0;
        glGenSamplers(1, &id);
        return id;
    }
    static void destroy(GLuint id) { glDeleteSamplers(1, &id); }
};
struct ProgramKind {
    static GLuint create() { return glCreateProgram(); }
    static void destroy(GLuint id) { glDeleteProgram(id); }
};
struct ShaderKind {
    static void destroy(GLuint id) { glDeleteShader(id); }
};

using TextureHandle = Handle<TextureKind>;
using BufferHandle = Handle<BufferKind>;
using FramebufferHandle = Handle<FramebufferKind>;
using VertexArrayHandle = Handle<VertexArrayKind>;
using SamplerHandle = Handle<SamplerKind>;
using ProgramHandle = Handle<ProgramKind>;
using ShaderHandle = Handle<ShaderKind>;  // made with glCreateShader(type), so no create()

}  // namespace platform::display::gl
