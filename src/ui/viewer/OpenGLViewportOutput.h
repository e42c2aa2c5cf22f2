#pragma once

#include "ui/viewer/ViewportOutput.h"

#include <QOpenGLTexture>

#include <array>
#include <memory>

// A viewport of the OpenGL renderer: up to three plane textures and the
// picture facts the vertex and colour set-up need. The textures belong to the
// renderer's context and are only created and deleted while it is current.
// GUI thread only.
struct OpenGLViewportOutput : ViewportOutput
{
    std::array<std::unique_ptr<QOpenGLTexture>, 3> textures;
    int sourceRotation = 0;
    float sourcePixelAspectRatio = 1.0f;
    bool yuv = false;
    bool rec709 = false;
    bool rec2020 = false;
    bool hdr = false;
    bool linear = false;
    // The frame's planes still have to go into the textures (uploads wait for
    // the next paint, so a frame replaced before it is never uploaded).
    bool uploadPending = false;
};
