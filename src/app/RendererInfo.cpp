/*
 * Holds the renderer line, empty until the viewer fills it.
 */
#include "app/RendererInfo.h"

QString openGLRendererText;
