#pragma once

#include <QString>

// The program's start-up, kept out of main so that tests can run it in a
// process of their own (main only calls RunLumivane).

// Puts the process together in a fixed order and runs it; returns the exit
// code. Runs on the main thread, which becomes the GUI thread:
//  1. the settings file (before any application object exists);
//  2. the display-scaling environment variables, when ignoreScalingEnvVars;
//  3. the application object with the single-instance block (InstanceKey),
//     the menu bar kept in the window (no native menu bar);
//  4. the highest priority for this thread (later threads inherit it);
//  5. the system's fixed-pitch font as the application font, "Menlo" (or
//     the fixed-pitch fallback) for the time bars;
//  6. the desktop's start-up defaults and the default surface format;
//  7. the command line;
//  8. when another instance runs and neither "--new"/"-n" nor
//     openMediaInNewPlayers asks otherwise: the arguments, with absolute
//     paths, go to it and the process ends with 0 before the main window
//     and its engine exist, so no thread is left behind. When the hand-over
//     fails, the launch goes on as an independent instance;
//  9. the probes of the command line's media and, with hardware rendering
//     on, the OpenGL check (OpenGlCheck), each on threads of their own;
//     then the main window, which shows itself once the event loop runs.
//     When the check finds no OpenGL context, the window is built again
//     with the software renderer for this run (hardwareRenderingFallback);
// 10. in the first instance only: messages of later launches to the main
//     window, polled every 200 ms; then the event loop.
int RunLumivane(int& argc, char** argv);

// Installs the default OpenGL surface format for every surface created
// afterwards: OpenGL 3.3 core, 10 samples (drivers that offer fewer give
// what they have), no depth buffer, 8 stencil bits, swap interval from
// vSyncEnabled, double buffering unless useSurfaceDefaults is off, in which
// case surfaceBufferCountOverride (brought into 1..3, else 2) decides.
void SetDefaultSurfaceFormat();

// Set when this run uses the software renderer because the platform made no
// OpenGL context; the settings file keeps the user's choice.
extern bool hardwareRenderingFallback;

// The single-instance key: "qzUniqueIdentifier", unless the environment
// variable LMVS2_INSTANCE_KEY names another one. That variable is a test and
// diagnostic setting: it lets parallel test runs, or a debugging session
// beside a running player, keep their own channel.
QString InstanceKey();
