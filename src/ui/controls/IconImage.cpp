/*
 * Maps icon names to SVG resources, renders them on first use and serves repeats from a cache that
 * lives as long as the program.
 */
#include "ui/controls/IconImage.h"

#include "app/Logger.h"

#include <QFileInfo>
#include <QHash>
#include <QIcon>
#include <QPixmap>
#include <QPainter>
#include <QSvgRenderer>

QString IconSvgPath(const QString& name)
{
    return QStringLiteral(":/icons/%1.svg").arg(QFileInfo(name).completeBaseName());
}

QImage IconImage(const QString& name, QSize size)
{
    // Keyed by file and size; failures are kept too, so they are logged once.
    static QHash<QString, QImage> cache;
    const QString path = IconSvgPath(name);
    // The key holds the size as requested, so a default-size request and an explicit one of equal
    // size are cached separately.
    const QString key = QStringLiteral("%1@%2x%3").arg(path).arg(size.width()).arg(size.height());
    const auto found = cache.constFind(key);
    if (found != cache.constEnd())
        return *found;

    QImage image;
    QSvgRenderer renderer(path);
    if (!renderer.isValid()) {
        Logger::Error(QStringLiteral("Failed to load the icon \"%1\"").arg(path));
    } else {
        const QSize imageSize = size.isEmpty() ? renderer.defaultSize() : size;
        image = QImage(imageSize, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, so it is cleared before the drawing is laid over
        // it.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.render(&painter);
    }
    cache.insert(key, image);
    return image;
}

QIcon ApplicationIcon()
{
    QIcon icon;
    // Each size is rendered from the vector file, not scaled from another. Failed sizes are
    // skipped, which can leave the icon empty.
    for (const int side : {16, 24, 32, 48, 64, 128, 256}) {
        const QImage image = IconImage(QStringLiteral(":/icons/application_lmvs2.png"), QSize(side, side));
        if (!image.isNull())
            icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}
