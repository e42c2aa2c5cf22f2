#include "ui/controls/WindowGeometry.h"

#include <QRect>
#include <QScreen>
#include <QWidget>

#include <algorithm>

bool RestoreWindowGeometry(QWidget& window, const QByteArray& saved)
{
    // Bounded while it restores, so that the window (and its viewer's
    // buffers) never takes the saved size even for a moment; the fit below
    // then settles the frame on the screen the window landed on.
    const QSize maximum = window.maximumSize();
    if (const QScreen* screen = window.screen())
        window.setMaximumSize(maximum.boundedTo(screen->availableGeometry().size()).expandedTo(window.minimumSize()));
    const bool restored = window.restoreGeometry(saved);
    window.setMaximumSize(maximum);
    if (!restored)
        return false;
    if (window.isMaximized() || window.isFullScreen())
        return true;
    const QScreen* screen = window.screen();
    if (!screen)
        return true;
    const QRect available = screen->availableGeometry();
    const QRect frame = window.frameGeometry();
    // The window frame (title bar, borders) counts against the area too.
    const QSize decoration = frame.size() - window.size();
    const QSize room = (available.size() - decoration).expandedTo(QSize(1, 1));
    const QSize size = window.size().boundedTo(room).expandedTo(window.minimumSize());
    if (size != window.size())
        window.resize(size);
    const QSize frameSize = size + decoration;
    const int x = std::clamp(frame.x(), available.left(),
                             std::max(available.left(), available.left() + available.width() - frameSize.width()));
    const int y = std::clamp(frame.y(), available.top(),
                             std::max(available.top(), available.top() + available.height() - frameSize.height()));
    if (QPoint(x, y) != frame.topLeft())
        window.move(x, y);
    return true;
}
