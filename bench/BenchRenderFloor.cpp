/*
 * Uploads a decoded picture's planes into its own textures and draws them across the viewport with
 * a minimal shader, as a baseline to time a full renderer against. Init builds the program, vertex
 * array and texture names; after that, Upload and Draw run once per picture in that order, because
 * Draw reads the plane count Upload left behind. When Init fails, both return at once through the
 * shared ready flag. Release must run while the context is still current.
 */
#include "BenchRenderFloor.h"

#include "media/VideoFrame.h"
#include "ui/viewer/PlaneUpload.h"

#include <cstdio>

namespace {

// The corners come from gl_VertexID, so no vertex buffer is needed: ids 0 to 3 give (0,0), (1,0),
// (0,1) and (1,1). The texture's y is flipped because the first row uploaded is the picture's top
// but sits at coordinate 0; id 0, the bottom left corner, therefore samples (0,1).
const char* kVertex = R"(#version 330 core
out vec2 texCoord;
void main()
{
    vec2 p = vec2(float(gl_VertexID & 1), float((gl_VertexID >> 1) & 1));
    texCoord = vec2(p.x, 1.0 - p.y);
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

const char* kFragment = R"(#version 330 core
in vec2 texCoord;
out vec4 fragColor;
uniform sampler2D plane0;
uniform sampler2D plane1;
uniform sampler2D plane2;
uniform int planes;
void main()
{
    vec4 a = texture(plane0, texCoord);
    if (planes == 3)
        fragColor = vec4(a.r, texture(plane1, texCoord).r, texture(plane2, texCoord).r, 1.0);
    else
        fragColor = vec4(a.rgb, 1.0);
}
)";

} // namespace

// Deletes no GL objects, since the context may not be current here; that is left to Release.
BenchRenderFloor::~BenchRenderFloor() = default;

bool BenchRenderFloor::Init()
{
    if (!initializeOpenGLFunctions())
        return false;
    const auto compile = [this](GLenum type, const char* source) {
        const GLuint s = glCreateShader(type);
        glShaderSource(s, 1, &source, nullptr);
        glCompileShader(s);
        GLint ok = 0;
        glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
        if (!ok)
            std::fprintf(stderr, "floor shader does not compile\n");
        return s;
    };
    const GLuint vs = compile(GL_VERTEX_SHADER, kVertex);
    const GLuint fs = compile(GL_FRAGMENT_SHADER, kFragment);
    program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    // Attached shaders are only marked for deletion here and go away together with the program.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    glGenVertexArrays(1, &vao);
    glGenTextures(3, textures.data());
    ready = linked != 0;
    return ready;
}

void BenchRenderFloor::Release()
{
    if (!program)
        return;
    glDeleteTextures(3, textures.data());
    glDeleteVertexArrays(1, &vao);
    glDeleteProgram(program);
    program = 0;
    ready = false;
}

void BenchRenderFloor::Upload(const VideoFrame& frame)
{
    if (!ready)
        return;
    // The layout starts at -1, which forces an allocation for the first picture.
    const bool reallocate = frame.pixelLayout != layout;
    layout = frame.pixelLayout;
    planeCount = UploadPlaneCount(layout);
    for (int p = 0; p < planeCount; ++p) {
        PlaneUpload u;
        if (!DescribePlaneUpload(frame, p, PlaneTextureFormats::Compact, &u))
            continue;
        const bool wide = u.pixelType == QOpenGLTexture::UInt16;
        const GLenum format = u.pixelFormat == QOpenGLTexture::Red   ? GL_RED
                              : u.pixelFormat == QOpenGLTexture::RGB ? GL_RGB
                                                                     : GL_RGBA;
        glBindTexture(GL_TEXTURE_2D, textures[size_t(p)]);
        if (reallocate || widths[size_t(p)] != u.width || heights[size_t(p)] != u.height) {
            const GLenum internal = format == GL_RED ? (wide ? GL_R16 : GL_R8) : GL_RGBA8;
            // A null pointer allocates storage without filling it; the pixels follow in
            // glTexSubImage2D, so later pictures of the same size skip this step.
            glTexImage2D(GL_TEXTURE_2D, 0, GLint(internal), u.width, u.height, 0, format,
                         wide ? GL_UNSIGNED_SHORT : GL_UNSIGNED_BYTE, nullptr);
            // Only level 0 exists, and the default minifying filter expects mipmaps, which would
            // leave the texture incomplete.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            widths[size_t(p)] = u.width;
            heights[size_t(p)] = u.height;
        }
        glPixelStorei(GL_UNPACK_ALIGNMENT, u.alignment);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, u.rowLength);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, u.width, u.height, format,
                        wide ? GL_UNSIGNED_SHORT : GL_UNSIGNED_BYTE, u.data);
    }
    // Back to GL's defaults, since other code uploads in this same context.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

void BenchRenderFloor::Draw(int width, int height)
{
    if (!ready)
        return;
    glViewport(0, 0, width, height);
    glUseProgram(program);
    for (int p = 0; p < 3; ++p) {
        glActiveTexture(GLenum(GL_TEXTURE0 + p));
        // With fewer than three planes the spare units get plane 0, so each sampler has a texture
        // bound.
        glBindTexture(GL_TEXTURE_2D, textures[size_t(p < planeCount ? p : 0)]);
    }
    glUniform1i(glGetUniformLocation(program, "plane0"), 0);
    glUniform1i(glGetUniformLocation(program, "plane1"), 1);
    glUniform1i(glGetUniformLocation(program, "plane2"), 2);
    glUniform1i(glGetUniformLocation(program, "planes"), planeCount);
    glBindVertexArray(vao);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glBindVertexArray(0);
    glActiveTexture(GL_TEXTURE0);
    glUseProgram(0);
}
