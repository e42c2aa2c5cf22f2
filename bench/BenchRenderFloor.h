#pragma once

#include <QOpenGLFunctions_3_3_Core>

#include <array>

class VideoFrame;

// The cost floor of showing a picture with this GL: its planes uploaded into
// textures allocated once (one channel per plane, R8 / R16; RGBA8 for packed
// pictures) and drawn as one full-screen quad by a shader that only samples
// them. No colour conversion, no geometry, no state beyond that.
//
// Lives in the context that is current when Init is called; every call needs
// that context current and the target framebuffer bound.
class BenchRenderFloor : protected QOpenGLFunctions_3_3_Core
{
public:
    ~BenchRenderFloor();
    bool Init();
    void Release();
    void Upload(const VideoFrame& frame);
    void Draw(int width, int height);

private:
    GLuint program = 0;
    GLuint vao = 0;
    std::array<GLuint, 3> textures{};
    std::array<int, 3> widths{};
    std::array<int, 3> heights{};
    int layout = -1;
    int planeCount = 0;
    bool ready = false;
};
