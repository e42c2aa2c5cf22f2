#pragma once

class QWidget;

// A top-level window that holds an OpenGL widget (the viewer) composes all
// its widgets through OpenGL, on a surface of its own made with the default
// surface format. That surface only draws the widgets' finished images, one
// textured quad each, so multisampling buys nothing there; a software GL
// still pays for it at every step: sample buffers several times the window's
// size to allocate and clear, and a resolve at every frame. On the first
// show of the player's window that was about 0.4 s of the start on
// llvmpipe.
//
// CreateCompositionSurface creates the window's native window (not yet
// shown) with the default format less its samples. The default format itself
// stays as it is, so the OpenGL widgets inside keep the samples they were
// made with. Does nothing for a child widget or a window already created.
//
// GUI thread only.
void CreateCompositionSurface(QWidget* window);
