/*
 * Builds multi-mode icons from one picture: the path and image variants only load a pixmap and
 * pass it to CreateStateIcon, which fills the modes, tinting through TintedPixmap.
 */
#include "ui/controls/StateIcon.h"

#include "ui/controls/IconImage.h"

#include <QPainter>

QPixmap TintedPixmap(const QPixmap& pixmap, const QColor& color)
{
    // Pixmaps share their data until one is painted on, so the caller's pixmap stays as it was.
    QPixmap copy = pixmap;
    // A painter can't begin on a null pixmap, so a failed load comes back null.
    if (copy.isNull())
        return copy;
    QPainter painter(&copy);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(copy.rect(), color);
    return copy;
}

QIcon CreateStateIcon(const QPixmap& pixmap, bool tint, bool disabledTint)
{
    QIcon icon;
    icon.addPixmap(pixmap, QIcon::Normal, QIcon::Off);
    if (tint) {
        const QPixmap dark = TintedPixmap(pixmap, Qt::black);
        icon.addPixmap(dark, QIcon::Active, QIcon::Off);
        icon.addPixmap(dark, QIcon::Selected, QIcon::Off);
        // Without a pixmap for this mode, Qt derives the disabled look itself.
        if (disabledTint)
            icon.addPixmap(TintedPixmap(pixmap, iconHighlightColor), QIcon::Disabled, QIcon::Off);
    } else {
        icon.addPixmap(pixmap, QIcon::Active, QIcon::Off);
        icon.addPixmap(pixmap, QIcon::Selected, QIcon::Off);
    }
    return icon;
}

QIcon CreateStateIconFromPath(const QString& path, bool tint, bool disabledTint)
{
    const QPixmap pixmap = path.startsWith(QLatin1String(":/icons/"))
                               ? QPixmap::fromImage(IconImage(path))
                               : QPixmap(path);
    return CreateStateIcon(pixmap, tint, disabledTint);
}

QIcon CreateStateIconFromImage(const QImage& image, bool tint, bool disabledTint)
{
    return CreateStateIcon(QPixmap::fromImage(image), tint, disabledTint);
}
