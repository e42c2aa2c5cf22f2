#include "platform/Platform.h"

#include <QWindow>

// On X11 and Wayland a window that is transient for another is kept above it
// by the window manager and, with most of them, moved and minimised with it.
// Qt hands the transient parent to the window system when the window is
// mapped, which is why callers attach from the child's showEvent.

namespace platform {

void AttachChildWindow(QWindow* parent, QWindow* child)
{
    if (!parent || !child || parent == child)
        return;
    if (child->transientParent() != parent)
        child->setTransientParent(parent);
}

void DetachChildWindow(QWindow* child)
{
    if (child && child->transientParent())
        child->setTransientParent(nullptr);
}

} // namespace platform
