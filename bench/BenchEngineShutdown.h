#pragma once

#include "engine/AvManager.h"

// Shuts the engine down when it goes out of scope. Declared right after the
// timelines the engine works on, it makes every return of a command one exit
// path: the workers have ended before those timelines go.
struct EngineShutdownGuard
{
    AvManager& av;
    ~EngineShutdownGuard() { av.ShutdownAll(); }
};
