#pragma once

#include <QString>

// "OpenGL Renderer: <GL_RENDERER>\n" once the hardware viewer has a context,
// empty before. Written by the viewer's initializeGL, read by the system
// information log; both on the GUI thread.
extern QString openGLRendererText;
