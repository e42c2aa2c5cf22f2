#pragma once

#include <QByteArray>

class QWidget;

// Restores a top-level window's saved geometry (QWidget::restoreGeometry)
// and fits it to the available area of the screen it lands on: a size saved
// on a larger screen (or a damaged setting) would otherwise give a window
// far larger than any screen, whose every frame costs in proportion. The
// window keeps its saved size where that fits and is moved only as far as
// the fit needs; a maximised or full-screen window is left to the window
// system. False when the saved bytes were not a geometry (nothing changes).
// GUI thread.
bool RestoreWindowGeometry(QWidget& window, const QByteArray& saved);
