#pragma once

#include <epoxy/gl.h>

#include <array>
#include <string>

#include "platform/display/RenderBackend.h"
#include "platform/display/gl/GLHandles.h"

namespace platform::display::gl {

// One linked shader program with the places of its uniforms (-1 where it has none).
struct Program {
    ProgramHandle handle;
    GLint transform = -1;   // vec4: units to clip space, scale in xy, offset in zw
    GLint page = -1;        // sampler of texture unit 0
    GLint matrix = -1;      // mat4: the colour matrix's 4 × 4 part
    GLint offset = -1;      // vec4: its fifth column
    GLint step = -1;        // vec2: a blur's texel step
    GLint colorScale = -1;  // float: what the colour channels of the result are multiplied by
};

// The four programs of the Shader kinds. Vertices come in as position (location 0), texture
// coordinate (1) and premultiplied colour (2).
class GLPrograms {
  public:
    // Compiles and links them all in the current context; false with the compiler's log.
    bool build(bool gles, std::string& error);
    const Program& operator[](Shader shader) const {
        return programs_[static_cast<size_t>(shader)];
    }

  private:
    std::array<Program, 4> programs_;
};

}  // namespace platform::display::gl
