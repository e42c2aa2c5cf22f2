// Bookmark files: a small INI file naming one media file with bookmarked
// frames and ranges, a playback frame and a cut range (frames from 1). It
// becomes one new source item; nothing writes this format.

#include "project/Project.h"

#include "app/Logger.h"
#include "app/UserIniFile.h"
#include "project/TimelineItem.h"
#include "timeline/Timeline.h"

#include <QFileInfo>
#include <QSettings>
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

bool Project::ImportBookmarkFile(const QString& path)
{
    if (!QFileInfo::exists(path))
        return false;
    // Read through the guard: a pipe, a device or a huge file is refused.
    UserIniFile ini;
    QString why;
    if (!ini.Open(QFileInfo(path).absoluteFilePath(), UserFile::Kind::BookmarkFile, &why)) {
        Logger::Error(QStringLiteral("Failed to open bookmark file: %1 (%2)").arg(path, why));
        return false;
    }
    QSettings& file = ini.Settings();
    file.beginGroup(QStringLiteral("main"));
    const QString mediaPath = file.value(QStringLiteral("mediaPath")).toString();
    // One quoted text; written without quotes the settings library hands
    // the pieces over as a list, which means the same frames.
    const QVariant framesValue = file.value(QStringLiteral("frames"));
    const QList<int> frames = ParseFrameList(
        framesValue.typeId() == QMetaType::QStringList ? framesValue.toStringList().join(',')
                                                       : framesValue.toString());
    const QList<int> ranges = ParseRangeList(file.value(QStringLiteral("ranges")).toStringList());
    const int current = file.value(QStringLiteral("current"), 0).toInt();
    const int start = file.value(QStringLiteral("start"), 0).toInt();
    const int end = file.value(QStringLiteral("end"), 0).toInt();
    file.endGroup();

    SourceDescription d;
    d.path = mediaPath;
    d.index = -1;
    d.outputId = -1;
    d.zoom = 1.0f;
    d.addToRecentFiles = false;
    // Frames count from 1 in the file.
    d.playbackFrame = current - 1;
    d.cutInFrame = start - 1;
    d.cutOutFrame = end - 1;
    CreateSourceItems(d);
    ParseCreatedSources();

    const TimelineItem* item = d.path.isEmpty() ? nullptr : FindSourceItem(d.id);
    Timeline* timeline = item ? item->GetTimeline() : nullptr;
    if (!timeline)
        return true;
    // One merge and one notice for the whole list.
    QList<int> timelineFrames;
    timelineFrames.reserve(frames.size());
    for (int frame : frames)
        timelineFrames.append(frame - 1);
    timeline->AddFrameBookmarks(timelineFrames);
    QList<QPair<int, int>> pairs;
    for (qsizetype i = 0; i + 1 < ranges.size(); i += 2)
        pairs.append({ranges[i] - 1, ranges[i + 1] - 1});
    timeline->AddRangeBookmarks(pairs);
    emit OpenInViewerRequested(item->GetId(), 0, false);
    return true;
}
