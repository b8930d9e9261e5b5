/*
 * Builds the GL programs from shader sources embedded as strings. Each source is a header for the
 * GL flavour followed by a body that both flavours share, and one vertex shader serves every
 * fragment shader. Building runs through compile, link and uniform lookup, and stops at the first
 * program that fails, with the log in the caller's error string. A context must be current
 * throughout, and after a context is replaced the programs have to be built again.
 */
#include "platform/display/gl/GLPrograms.h"

#include <string_view>
#include <vector>

#include "platform/runtime/Log.h"

namespace platform::display::gl {

using platform::runtime::logLine;

namespace {

// The version directive must come before the rest of the source, so it lives in the header and the
// bodies carry none.
constexpr std::string_view kDesktopHeader = "#version 330 core\n";
// GLSL ES gives fragment shaders no default float precision, so without this line the shared
// bodies would not compile there.
constexpr std::string_view kGlesHeader =
    "#version 300 es\nprecision highp float;\nprecision mediump sampler2D;\n";

// Maps a position to clip space by scale, then offset: with scale 0.5 and offset -1, x = 2 lands
// at 0. The locations are fixed here so that one vertex layout fits all the programs.
constexpr std::string_view kVertex = R"(
layout(location = 0) in vec2 aPosition;
layout(location = 1) in vec2 aTexCoord;
layout(location = 2) in vec4 aColor;
uniform vec4 uTransform;
out vec2 vTexCoord;
out vec4 vColor;
void main() {
    gl_Position = vec4(aPosition * uTransform.xy + uTransform.zw, 0.0, 1.0);
    vTexCoord = aTexCoord;
    vColor = aColor;
}
)";

// The colour scale touches rgb but not alpha, so a scale of 0 gives black that keeps its coverage.
constexpr std::string_view kTextured = R"(
in vec2 vTexCoord;
in vec4 vColor;
uniform sampler2D uPage;
uniform float uColorScale;
out vec4 fragColor;
void main() {
    vec4 c = texture(uPage, vTexCoord) * vColor;
    fragColor = vec4(c.rgb * uColorScale, c.a);
}
)";

// The matrix works on straight colours, so the premultiplied sample is divided by its alpha
// first and multiplied again afterwards.
constexpr std::string_view kColorMatrix = R"(
in vec2 vTexCoord;
in vec4 vColor;
uniform sampler2D uPage;
uniform mat4 uMatrix;
uniform vec4 uOffset;
uniform float uColorScale;
out vec4 fragColor;
void main() {
    vec4 c = texture(uPage, vTexCoord) * vColor;
    vec4 straight = c.a > 0.0 ? vec4(c.rgb / c.a, c.a) : vec4(0.0);
    vec4 m = clamp(uMatrix * straight + uOffset, 0.0, 1.0);
    fragColor = vec4(m.rgb * (m.a * uColorScale), m.a);
}
)";

// A 9-tap gaussian along uStep; premultiplied colours blur without dark fringes.
constexpr std::string_view kBlur = R"(
in vec2 vTexCoord;
in vec4 vColor;
uniform sampler2D uPage;
uniform vec2 uStep;
uniform float uColorScale;
out vec4 fragColor;
void main() {
    const float w0 = 0.2270270270;
    const float w1 = 0.1945945946;
    const float w2 = 0.1216216216;
    const float w3 = 0.0540540541;
    const float w4 = 0.0162162162;
    vec4 sum = texture(uPage, vTexCoord) * w0;
    sum += (texture(uPage, vTexCoord + uStep) + texture(uPage, vTexCoord - uStep)) * w1;
    sum += (texture(uPage, vTexCoord + 2.0 * uStep) + texture(uPage, vTexCoord - 2.0 * uStep)) * w2;
    sum += (texture(uPage, vTexCoord + 3.0 * uStep) + texture(uPage, vTexCoord - 3.0 * uStep)) * w3;
    sum += (texture(uPage, vTexCoord + 4.0 * uStep) + texture(uPage, vTexCoord - 4.0 * uStep)) * w4;
    vec4 c = sum * vColor;
    fragColor = vec4(c.rgb * uColorScale, c.a);
}
)";

std::string infoLog(GLuint object, bool isProgram) {
    GLint length = 0;
    if (isProgram) {
        glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
    } else {
        glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    }
    // The reported length includes the terminating zero. With no log, a one-byte zeroed buffer
    // still makes a valid empty string.
    std::vector<char> text(static_cast<size_t>(length > 0 ? length : 1), '\0');
    if (isProgram) {
        glGetProgramInfoLog(object, static_cast<GLsizei>(text.size()), nullptr, text.data());
    } else {
        glGetShaderInfoLog(object, static_cast<GLsizei>(text.size()), nullptr, text.data());
    }
    return text.data();
}

// Returns an empty handle on failure, with the log in `error`; the failed shader object is deleted
// as the local handle goes out of scope.
ShaderHandle compile(GLenum type, std::string_view header, std::string_view body,
                     std::string& error) {
    ShaderHandle shader(glCreateShader(type));
    const std::string source = std::string(header) + std::string(body);
    const char* text = source.c_str();
    glShaderSource(shader.id(), 1, &text, nullptr);
    glCompileShader(shader.id());
    // Starting from GL_FALSE means that a query which fails and writes nothing, as for shader name
    // 0, counts as a failed compile.
    GLint ok = GL_FALSE;
    glGetShaderiv(shader.id(), GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        error = logLine("shader does not compile: ", infoLog(shader.id(), false));
        return {};
    }
    return shader;
}

// On a failed link the program keeps its handle, but its uniform locations stay -1, because they
// are looked up after the status check.
bool link(Program& program, std::string_view header, std::string_view fragment,
          std::string& error) {
    const ShaderHandle vs = compile(GL_VERTEX_SHADER, header, kVertex, error);
    // Compiled even when the vertex shader has failed; if both fail, `error` ends up with the
    // fragment shader's log.
    const ShaderHandle fs = compile(GL_FRAGMENT_SHADER, header, fragment, error);
    if (!vs || !fs) {
        return false;
    }
    program.handle = ProgramHandle::create();
    const GLuint id = program.handle.id();
    glAttachShader(id, vs.id());
    glAttachShader(id, fs.id());
    glLinkProgram(id);
    // GL keeps a deleted shader alive while it is attached to a program. Detaching lets the two
    // handles really free their shaders on return, and the linked program no longer needs them.
    glDetachShader(id, vs.id());
    glDetachShader(id, fs.id());
    GLint ok = GL_FALSE;
    glGetProgramiv(id, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
        error = logLine("program does not link: ", infoLog(id, true));
        return false;
    }
    // A uniform that the fragment shader lacks gets -1, which GL ignores when a value is set
    // there; the textured program, for example, has no uMatrix.
    program.transform = glGetUniformLocation(id, "uTransform");
    program.page = glGetUniformLocation(id, "uPage");
    program.matrix = glGetUniformLocation(id, "uMatrix");
    program.offset = glGetUniformLocation(id, "uOffset");
    program.step = glGetUniformLocation(id, "uStep");
    program.colorScale = glGetUniformLocation(id, "uColorScale");
    // glUniform1i writes to the program in use, so this must come first. The sampler value is
    // stored in the program and needs setting just once per link; the program is left in use.
    glUseProgram(id);
    glUniform1i(program.page, 0);
    return true;
}

}  // namespace

bool GLPrograms::build(bool gles, std::string& error) {
    const std::string_view header = gles ? kGlesHeader : kDesktopHeader;
    // The order must match the values of Shader, which operator[] uses as an index. The blur
    // source is linked twice, so its two entries keep separate uniform values.
    const std::array<std::string_view, 4> fragments{kTextured, kColorMatrix, kBlur, kBlur};
    for (size_t i = 0; i < fragments.size(); ++i) {
        // Drops the previous program and resets its locations to -1 before linking. A program from
        // an earlier context is merely forgotten, since its generation no longer matches.
        programs_[i] = Program{};
        if (!link(programs_[i], header, fragments[i], error)) {
            return false;
        }
    }
    return true;
}

}  // namespace platform::display::gl
