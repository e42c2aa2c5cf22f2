#include "app/OpenGlCheck.h"

#include "app/StartupStages.h"

#include <QOpenGLContext>

namespace {

OpenGlCheck* running = nullptr; // GUI thread only

} // namespace

OpenGlCheck::OpenGlCheck()
{
    running = this;
    // The context belongs to the check thread and ends there; it is never
    // made current, so it needs no surface.
    thread = std::thread([this] {
        QOpenGLContext context;
        available = context.create();
        startupstages::Mark("gl-checked");
    });
}

OpenGlCheck::~OpenGlCheck()
{
    if (thread.joinable())
        thread.join();
    if (running == this)
        running = nullptr;
}

bool OpenGlCheck::ContextAvailable()
{
    if (thread.joinable())
        thread.join();
    return available;
}

OpenGlCheck* OpenGlCheck::Running() { return running; }
