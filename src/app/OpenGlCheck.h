#pragma once

#include <thread>

// Whether this platform makes an OpenGL context, found on a thread of its
// own. The first context loads the OpenGL driver, which with a software
// rasterizer is a large compiler library: 150-250 ms that would otherwise
// hold the GUI thread before the window is built. The start-up makes the
// check once the application object exists; the window builds meanwhile,
// as if OpenGL were there, and asks for the answer before its first OpenGL
// use (ContextAvailable). Without a context the start-up builds the window
// again with the software renderer.
//
// Made, asked and destroyed on the GUI thread. The check thread only makes
// and drops one context and writes `available`, which the GUI thread reads
// after joining it.
class OpenGlCheck
{
public:
    OpenGlCheck();
    ~OpenGlCheck(); // waits for the thread
    OpenGlCheck(const OpenGlCheck&) = delete;
    OpenGlCheck& operator=(const OpenGlCheck&) = delete;

    // Waits for the check; true when a context could be made.
    bool ContextAvailable();

    // The check of this start-up, or nullptr when none runs (a window built
    // by a test, a later window): then OpenGL counts as there.
    static OpenGlCheck* Running();

private:
    std::thread thread;
    bool available = false; // written by the check thread, read after the join
};
