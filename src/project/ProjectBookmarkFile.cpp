// Bookmark files: a small INI file naming one media file with bookmarked
// frames and ranges, a playback frame and a cut range (frames from 1). It
// becomes one new source item; nothing writes this format.

#include "project/Project.h"

#include <QStringList>

QList<int> Project::ParseFrameList(const QString& text)
{
    QList<int> frames;
    for (const QString& piece : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int frame = piece.toInt(&ok, 10);
        if (ok)
            frames.append(frame);
    }
    return frames;
}

QList<int> Project::ParseRangeList(const QStringList& items)
{
    QList<int> frames;
    for (const QString& item : items) {
        const QStringList pieces = item.split(QLatin1Char(','), Qt::SkipEmptyParts);
        if (pieces.size() < 2)
            continue;
        bool startOk = false;
        bool endOk = false;
        const int start = pieces[0].toInt(&startOk, 10);
        const int end = pieces[1].toInt(&endOk, 10);
        if (startOk && endOk)
            frames << start << end;
    }
    return frames;
}
