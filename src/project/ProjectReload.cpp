// Rebuilding a source item in place: when its file changes on disk, when the
// user reloads or replaces it, when a new source root finds its missing
// files, and when a removed source item is put back. The item keeps its id,
// place, name and settings; everything else moves over in the hand-over of
// the parse batch (ProjectSources.cpp).

#include "project/Project.h"

#include "app/FileHelpers.h"
#include "app/Logger.h"
#include "media/MediaTime.h"
#include "media/Source.h"
#include "project/FolderItem.h"
#include "project/TimelineItem.h"
#include "timeline/Timeline.h"

#include <QFileInfo>
#include <QTimer>

#include <utility>

// ---- file changes ------------------------------------------------------------------

void Project::OnWatchedFileChanged(const QString& path)
{
    QTimer*& timer = reloadTimers[path];
    if (!timer) {
        timer = new QTimer(this);
        timer->setSingleShot(true);
        timer->setInterval(reloadQuietMs);
        connect(timer, &QTimer::timeout, this, [this, path] {
            if (QTimer* t = reloadTimers.take(path))
                t->deleteLater();
            ReloadWatchedSource(path);
        });
    }
    timer->start();
}

void Project::ReloadWatchedSource(const QString& path)
{
    if (watcher.Contains(path))
        watcher.RemovePath(path);
    const QFileInfo info(path);
    if (info.exists() && (info.size() == 0 || !CanOpenMediaFile(path))) {
        // Still being written: the next change tries again.
        watcher.AddPath(path);
        return;
    }
    const QString absolute = info.absoluteFilePath();
    QList<QUuid> ids;
    for (const TimelineItem* item : std::as_const(sourceItems)) {
        const Source* source = item->GetSource();
        if (source && source->IsParsed()
            && QFileInfo(source->GetAbsolutePathAt(0)).absoluteFilePath() == absolute)
            ids.append(item->GetId());
    }
    // By id: each replacement rebuilds its item.
    for (const QUuid& id : std::as_const(ids)) {
        TimelineItem* item = sourceItems.value(id);
        if (!item || !item->GetSource())
            continue;
        Logger::Info(QStringLiteral("Reloading Source: %1").arg(item->GetSource()->GetAbsolutePath()));
        ReplaceSource(item, {path});
    }
}

// ---- reload and replacement ----------------------------------------------------------

void Project::ReloadSource(TimelineItem* sourceItem)
{
    const Source* source = sourceItem ? sourceItem->GetSource() : nullptr;
    if (!source)
        return;
    ReplaceSource(sourceItem, source->GetAbsolutePaths());
}

bool Project::DescribeReplacement(TimelineItem* sourceItem, const QStringList& files,
                                  SourceDescription& d) const
{
    QStringList mediaFiles;
    for (const QString& file : files)
        if (FileHelpers::IsMediaFile(file))
            mediaFiles.append(file);
    const QStringList sourcePaths = FileHelpers::BuildSourcePaths(mediaFiles);
    if (sourcePaths.isEmpty())
        return false;
    const Timeline* timeline = sourceItem->GetTimeline();
    const Source* source = sourceItem->GetSource();
    if (!timeline || !source)
        return false;

    d = SourceDescription();
    d.id = source->GetId();
    d.parentId = sourceItem->GetParentId();
    const FolderItem* parent = FindFolder(d.parentId);
    d.index = parent ? parent->IndexOf(sourceItem) : -1;
    d.expandParent = true;
    d.path = sourcePaths.first();
    d.name = sourceItem->GetName() != source->GetFileName() ? sourceItem->GetName() : QString();
    d.playbackFrame = timeline->GetPlaybackFrame();
    d.cutInFrame = source->HasFullRange() ? 0 : source->GetCutInFrame();
    d.cutOutFrame = source->HasFullRange() ? -1 : source->GetCutOutFrame();
    d.audioStreamIndex = source->GetAudioStreamIndex();
    d.audioDelay = source->GetAudioDelay();
    d.panX = timeline->GetPanInterpolation().x();
    d.panY = timeline->GetPanInterpolation().y();
    d.zoom = timeline->GetZoomFactor();
    d.panZoomEnabled = timeline->IsPanZoomEnabled();
    d.holdAnnotations = timeline->IsHoldAnnotationsEnabled();
    d.addToDefaultTimeline = false;
    d.replacedItemId = sourceItem->GetId();
    return true;
}

void Project::ReplaceSource(TimelineItem* sourceItem, const QStringList& files)
{
    if (!sourceItem)
        return;
    ReplaceSources({{sourceItem, files}});
}

void Project::ReplaceSources(const QList<QPair<TimelineItem*, QStringList>>& replacements)
{
    if (replacingSource) {
        for (const auto& [item, files] : replacements)
            pendingReplacements.append({item->GetId(), files});
        return;
    }
    // Each new item is made right away, so that it lands just before the
    // item it replaces (the place is read with the earlier ones in).
    bool any = false;
    for (const auto& [item, files] : replacements) {
        SourceDescription d;
        if (!DescribeReplacement(item, files, d))
            continue;
        if (!std::exchange(any, true))
            emit PausePlaybackRequested();
        CreateSourceItems(d);
    }
    if (!any)
        return;

    // The old source is cleared once the new one has been checked, after the
    // engine let go of it (in the batch's hand-over).
    replacingSource = true;
    ParseCreatedSources();
    replacingSource = false;

    while (!pendingReplacements.isEmpty()) {
        const PendingReplacement next = pendingReplacements.takeFirst();
        if (TimelineItem* item = sourceItems.value(next.itemId))
            ReplaceSource(item, next.files);
    }
}

void Project::BeginRestore()
{
    ++restoreDepth;
}

void Project::EndRestore()
{
    if (restoreDepth > 0 && --restoreDepth == 0)
        ReloadRestored();
}

void Project::ReloadRestored()
{
    QList<QPair<TimelineItem*, QStringList>> reloads;
    for (const QUuid& id : std::exchange(restoredItemIds, {}))
        if (TimelineItem* item = sourceItems.value(id); item && item->GetSource())
            reloads.append({item, item->GetSource()->GetAbsolutePaths()});
    ReplaceSources(reloads);
}

// ---- relinking ---------------------------------------------------------------------------

void Project::RelinkMissingSources()
{
    QList<QUuid> missing;
    for (const TimelineItem* item : std::as_const(sourceItems))
        if (const Source* source = item->GetSource(); source && source->GetError() == 1)
            missing.append(item->GetId());
    for (const QUuid& id : std::as_const(missing)) {
        TimelineItem* item = sourceItems.value(id);
        const Source* source = item ? item->GetSource() : nullptr;
        if (!source)
            continue;
        const QString path = FileHelpers::MakeSourceRootAbsolutePath(source->GetRelativePath());
        QStringList files;
        if (FileHelpers::ParseSourcePath(path, files) && !files.isEmpty())
            ReplaceSource(item, files);
    }
}
