// Source import and parse batches: descriptions become source items, parsed
// by the engine in parallel (one ParseSourceRequested per item) and finished
// strictly in list order. A finished item is filed and watched, gets its
// saved settings and bookmarks back and, when it replaces an older item,
// takes over that item's clips, bookmarks, annotations and viewer outputs.

#include "project/Project.h"

#include "app/AppPaths.h"
#include "app/Logger.h"
#include "media/Source.h"
#include "project/FolderItem.h"
#include "project/TimelineItem.h"
#include "timeline/Clip.h"
#include "timeline/FrameBookmark.h"
#include "timeline/RangeBookmark.h"
#include "timeline/Timeline.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QMetaMethod>
#include <QScopedValueRollback>
#include <QTimer>

namespace {

constexpr int kParseWaitTickMs = 10;

} // namespace

// ---- creating and queueing --------------------------------------------------------

void Project::AddSources(QList<SourceDescription>& descriptions)
{
    for (SourceDescription& description : descriptions)
        CreateSourceItems(description);
    ParseCreatedSources();
}

void Project::ParseCreatedSources()
{
    QueuePendingParse();

    // A batch started from inside the wait queues behind the active one; only
    // the outermost wait blocks and unblocks the input.
    if (parseActiveDepth++ == 0)
        emit ParseSourceActiveStateChanged(true);
    WaitForParseBatches();
    if (--parseActiveDepth == 0)
        emit ParseSourceActiveStateChanged(false);
}

void Project::WaitForParseBatches()
{
    // Waits for events rather than sleeping between passes, so a finished
    // parse is taken (and the next one started) at once; the tick wakes the
    // wait at least every 10 ms whatever happens. No time limit: the engine
    // reports every parse it was asked for (and a batch with no parser
    // connected finishes unparsed).
    const BusyScope busy(*this);
    QTimer tick;
    tick.start(kParseWaitTickMs);
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
        dispatcher->wakeUp();
    while (HasParseWork())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void Project::CreateSourceItems(SourceDescription& description)
{
    if (description.path.isEmpty())
        return;
    auto* timeline = new Timeline(description.path, description.relativePath, description.id);
    if (const Source* source = timeline->GetSource())
        description.id = source->GetId();
    auto* item = new TimelineItem(timeline, description.name);
    item->SetId(description.id);
    connect(item, &TimelineItem::TimelineUpdated, this, &Project::OnTimelineUpdated,
            Qt::UniqueConnection);
    connect(item, &TimelineItem::SourceParsed, this, &Project::OnSourceParsed,
            Qt::UniqueConnection);

    FolderItem* parent = ReceivingFolder(description.parentId, {FolderKind::Timelines}, nullptr);
    if (!parent) {
        parent = GetSourcesFolder();
        description.index = -1;
    }
    parent->InsertItem(item, description.index);
    if (description.expandParent)
        parent->SetExpanded(true);
    pendingParseEntries.append({item, description, false});
}

void Project::QueuePendingParse()
{
    if (pendingParseEntries.isEmpty())
        return;
    parseQueue.append(pendingParseEntries);
    pendingParseEntries.clear();
    StartNextParseBatch();
}

void Project::StartNextParseBatch()
{
    if (parseQueue.isEmpty() || !activeParseBatch.isEmpty())
        return;
    activeParseBatch = parseQueue.takeFirst();
    reportedParseIds.clear();
    // Nothing would ever report: the items are finished unparsed (their
    // sources read as not parsed) instead of waiting for ever.
    if (!isSignalConnected(QMetaMethod::fromSignal(&Project::ParseSourceRequested))) {
        Logger::Error(QStringLiteral("Failed to parse sources. No parser is connected."));
        for (ParseEntry& entry : activeParseBatch)
            entry.parsed = true;
        FinishParsedSources();
        StartNextParseBatch();
        return;
    }
    // A parse may report while the requests go out (a parser on this
    // thread): the batch is walked from a copy.
    QList<QPointer<TimelineItem>> items;
    for (const ParseEntry& entry : std::as_const(activeParseBatch))
        items.append(entry.item);
    for (const QPointer<TimelineItem>& item : std::as_const(items))
        if (item)
            emit ParseSourceRequested(item);
}

void Project::AddPendingFrameBookmarks(const QUuid& itemId, const PendingFrameBookmarks& records)
{
    pendingFrameBookmarks.insert(itemId, records);
}

// ---- parse reports and finishing ---------------------------------------------------

void Project::OnSourceParsed(const QUuid& timelineId)
{
    if (activeParseBatch.isEmpty()) {
        Logger::Error(QStringLiteral("Sourced parsed when active parsing list is empty."));
    } else {
        // The first unfinished entry with the id counts as parsed: the batch
        // finishes in order, so the report only has to be remembered.
        reportedParseIds.insert(timelineId);
        FinishParsedSources();
    }
    StartNextParseBatch();
}

void Project::FinishParsedSources()
{
    if (finishingParsedSources)
        return;
    const QScopedValueRollback finishing(finishingParsedSources, true);
    bool finishedAny = false;
    while (!activeParseBatch.isEmpty()) {
        // Strictly in batch order; an item deleted meanwhile is skipped.
        const ParseEntry& first = activeParseBatch.first();
        if (first.item && !first.parsed && !reportedParseIds.contains(first.item->GetId()))
            break;
        const ParseEntry entry = activeParseBatch.takeFirst();
        TimelineItem* item = entry.item;
        if (!item)
            continue;
        reportedParseIds.remove(item->GetId());
        const SourceDescription& description = entry.description;
        TimelineItem* oldItem =
            description.replacedItemId.isNull() ? nullptr : sourceItems.value(description.replacedItemId);
        if (oldItem == item)
            oldItem = nullptr;

        // Checked before anything of an old item is touched: a failed
        // replacement leaves the old item in place, registered and whole.
        if (!item->GetSourceClip() || !item->GetSource()) {
            Logger::Error(QStringLiteral("Failed to create source object from file: %1")
                              .arg(description.path));
            DeleteItem(item);
            continue;
        }

        QHash<QUuid, int> outputs;
        if (oldItem) {
            // Nothing of the engine may read the old source while it is
            // cleared, nor reach the old item when it is deleted below.
            outputs = RecordReplacedOutputs(oldItem);
            RetireTimelines(TimelinesToRetire(oldItem));
            if (Source* oldSource = oldItem->GetSource())
                oldSource->Clear();
            RemoveSourceItem(oldItem->GetId());
        }
        RegisterSourceItem(item);
        ApplySavedSettings(item, description);
        TakePendingFrameBookmarks(item);
        if (description.addToRecentFiles && !item->GetSource()->HasError())
            AddRecentFile(description.path);
        if (oldItem) {
            HandOver(oldItem, item, outputs);
            DeleteItem(oldItem);
        }
        finishedAny = true;
    }
    if (finishedAny)
        emit ProjectUpdated();
}

void Project::ApplySavedSettings(TimelineItem* item, const SourceDescription& d)
{
    if (d.playbackFrame < 0)
        return;
    Timeline* timeline = item->GetTimeline();
    Source* source = item->GetSource();
    timeline->SetPlaybackFrame(d.playbackFrame);
    timeline->SetPlaybackRange(d.cutInFrame, d.cutOutFrame);
    source->SetCutInFrame(d.cutInFrame);
    source->SetCutOutFrame(d.cutOutFrame);
    source->SetAudioStreamIndex(d.audioStreamIndex);
    source->SetAudioDelay(d.audioDelay);
    timeline->SetTimeControlFrameOffsetOverride(d.tcOffsetOverride, d.tcOffsetOverrideEnabled);
    timeline->SetPanZoom(d.panZoomEnabled, d.panX, d.panY, d.zoom);
    timeline->SetHoldAnnotationsEnabled(d.holdAnnotations);
    timeline->AddRangeBookmarks(d.rangeBookmarks);
}

void Project::TakePendingFrameBookmarks(TimelineItem* item)
{
    const QUuid id = item->GetId();
    for (auto it = pendingFrameBookmarks.find(id); it != pendingFrameBookmarks.end();
         it = pendingFrameBookmarks.find(id)) {
        PendingFrameBookmarks records = it.value();
        pendingFrameBookmarks.erase(it);
        if (records.clipIndex < 0) {
            if (records.bookmarks.isEmpty())
                continue;
            item->GetTimeline()->SetBackgroundAnnotation(records.bookmarks.takeFirst());
            // Only one background record: the rest would be lost unowned.
            qDeleteAll(records.bookmarks);
        } else if (Clip* clip = item->GetSourceClip()) {
            clip->SetFrameBookmarks(records.bookmarks);
        } else {
            qDeleteAll(records.bookmarks);
        }
    }
}

// ---- hand-over from a replaced item ---------------------------------------------------

QHash<QUuid, int> Project::RecordReplacedOutputs(const TimelineItem* oldItem) const
{
    QHash<QUuid, int> outputs;
    auto record = [&](const TimelineItem* t) {
        if (t && t->GetTimeline()->GetOutputId() >= 0)
            outputs.insert(t->GetId(), t->GetTimeline()->GetOutputId());
    };
    record(oldItem);
    if (const Source* source = oldItem->GetSource())
        for (const TimelineItem* t : FindTimelinesUsingSource(source->GetId()))
            record(t);
    for (const TimelineItem* t : FindTimelinesUsingAudioOverride(oldItem->GetId()))
        record(t);
    return outputs;
}

void Project::HandOver(TimelineItem* oldItem, TimelineItem* newItem,
                       const QHash<QUuid, int>& outputs)
{
    Timeline* oldTimeline = oldItem->GetTimeline();
    Source* oldSource = oldItem->GetSource();
    if (!oldTimeline || !oldSource)
        return;
    Timeline* newTimeline = newItem->GetTimeline();
    Clip* newClip = newItem->GetSourceClip();

    // Timelines using the old source get clips of the new one at the same
    // indexes, with their bookmarks, time and range; their outputs (recorded
    // before they were retired) show them again.
    for (TimelineItem* user : FindTimelinesUsingSource(oldSource->GetId())) {
        Timeline* timeline = user->GetTimeline();
        const int64_t time = timeline->GetPlaybackTime();
        const int rangeStart = timeline->GetPlaybackRangeStartFrame();
        const int rangeEnd = timeline->GetPlaybackRangeEndFrameSetting();
        const int output = outputs.value(user->GetId(), -1);
        if (output >= 0)
            emit OpenInViewerReplaceRequested(QUuid(), output);
        // Every clip of the old source is swapped for a new one in place,
        // carrying its bookmarks, and the clips are laid out once (a layout
        // per clip made this cost the clips times the track).
        const QList<int> indices = timeline->GetClipIndicesForSource(oldSource->GetId());
        QList<Clip*> fresh;
        fresh.reserve(indices.size());
        for (int index : indices) {
            Clip* clip = Clip::CreateCopy(newClip, nullptr, false);
            if (Clip* old = timeline->GetClip(index)) {
                QList<FrameBookmark*> bookmarks;
                old->TakeFrameBookmarks(bookmarks);
                if (!bookmarks.isEmpty())
                    clip->SetFrameBookmarks(bookmarks);
            }
            fresh.append(clip);
        }
        const QList<Clip*> replaced = timeline->ReplaceClips(indices, fresh, false);
        for (int k = 0; k < fresh.size(); ++k) {
            if (k < replaced.size() && replaced[k])
                delete replaced[k];
            else
                delete fresh[k]; // not placed: nothing holds it
        }
        timeline->SetPlaybackTime(time);
        timeline->SetPlaybackRange(rangeStart, rangeEnd);
        if (output >= 0)
            emit OpenInViewerReplaceRequested(user->GetId(), output);
    }

    newTimeline->SetBackgroundAnnotation(oldTimeline->TakeBackgroundAnnotation());
    if (Clip* oldClip = oldTimeline->GetClip(0)) {
        QList<FrameBookmark*> bookmarks;
        oldClip->TakeFrameBookmarks(bookmarks);
        if (!bookmarks.isEmpty() && newClip)
            newClip->SetFrameBookmarks(bookmarks);
        else
            qDeleteAll(bookmarks);
    }
    QList<QPair<int, int>> ranges;
    for (const RangeBookmark* range : oldTimeline->GetRangeBookmarks())
        ranges.append({range->startFrame, range->endFrame});
    newTimeline->AddRangeBookmarks(ranges);

    if (const int output = outputs.value(oldItem->GetId(), -1); output >= 0)
        emit OpenInViewerReplaceRequested(newItem->GetId(), output);
    for (const TimelineItem* user : FindTimelinesUsingAudioOverride(oldItem->GetId()))
        if (const int output = outputs.value(user->GetId(), -1); output >= 0)
            emit OpenInViewerReplaceRequested(user->GetId(), output);
}
