#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QString>

// Row icons of the control strips' drop-downs.
//
// The icon holds the pixmap unchanged for the Normal mode. With tint set, the
// Active and Selected modes hold a black copy, and with disabledTint also set
// the Disabled mode holds a light (235, 235, 235) copy; without tint, Active
// and Selected hold the pixmap unchanged. Copies keep each pixel's alpha.
QIcon CreateStateIcon(const QPixmap& pixmap, bool tint, bool disabledTint);
// path: a resource path; the program's icons (":/icons/<name>.png") are
// rendered from their SVG files (IconImage), other paths are read as files.
QIcon CreateStateIconFromPath(const QString& path, bool tint, bool disabledTint);
QIcon CreateStateIconFromImage(const QImage& image, bool tint, bool disabledTint);

// A copy of pixmap in which every pixel takes colour and keeps its alpha
// (composition mode SourceIn).
QPixmap TintedPixmap(const QPixmap& pixmap, const QColor& color);

// The light colour of hovered, checked and "active" icons.
inline const QColor iconHighlightColor(235, 235, 235);
