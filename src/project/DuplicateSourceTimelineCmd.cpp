/*
 * Makes a second source item over the media of an existing one and carries chosen settings across.
 * The redo step describes the copy, lets the project add and parse it, then looks both items up
 * again by id and passes their timelines to ApplyOptions. The id of the first copy is kept across
 * undo, so each later redo asks for the same one. Undo hands the copy to the project for deferred
 * deletion, which is why redo flushes pending deletions before it adds.
 */
#include "project/DuplicateSourceTimelineCmd.h"

#include "app/Settings.h"
#include "media/Source.h"
#include "project/FolderItem.h"
#include "project/Project.h"
#include "project/SourceDescription.h"
#include "project/TimelineItem.h"
#include "project/UndoCommandSupport.h"
#include "timeline/FrameBookmark.h"
#include "timeline/RangeBookmark.h"
#include "timeline/Timeline.h"

// The choices are fixed here, so a redo gives the same kind of copy even when the preferences have
// changed since.
DuplicateSourceTimelineCmd::DuplicateSourceTimelineCmd(Project* project, const QUuid& sourceItemId)
    : project(project)
    , sourceItemId(sourceItemId)
    , copyPlaybackTime(settings::dupSrcPlaybackTime)
    , copyInOut(settings::dupSrcInOut)
    , copyFrameBookmarks(settings::dupSrcFrameBookmarks)
    , copyRangeBookmarks(settings::dupSrcRangeBookmarks)
    , copyAudioTrack(settings::dupSrcAudioTrack)
    , copyAudioDelay(settings::dupSrcAudioDelay)
    , copyAnnotations(settings::dupSrcAnnotations)
{
    setText(QStringLiteral("DuplicateSource"));
}

void DuplicateSourceTimelineCmd::redo()
{
    if (!project)
        return;
    const undosupport::StepGuard guard;
    // Cleared before the first lookup, so that GetCopyId answers null whenever this run returns
    // early.
    copied = false;
    const TimelineItem* item = project->FindSourceItem(sourceItemId);
    const Source* source = item ? item->GetSource() : nullptr;
    if (!source)
        return;

    SourceDescription description;
    description.id = copyId; // null on the first run: a new id
    description.expandParent = true;
    description.playbackFrame = -1; // no saved settings: the options below apply
    description.addToDefaultTimeline = false;
    description.addToRecentFiles = false;
    description.path = source->GetAbsolutePath();
    description.parentId = item->GetParentId();
    const FolderItem* folder = project->FindFolder(description.parentId);
    // With the original at index 2 the copy goes to 3; without a parent folder the index is -1.
    description.index = folder ? folder->IndexOf(item) + 1 : -1;

    // An earlier copy released by an undo carries the id used again here.
    project->DeletePendingItems();
    // A named list, because the id of the new item is read back from its first entry after the
    // call.
    QList<SourceDescription> descriptions{description};
    project->AddSources(descriptions);

    // The original may have gone while the copy was parsed.
    const TimelineItem* original = project->FindSourceItem(sourceItemId);
    const TimelineItem* copy = project->FindSourceItem(descriptions.first().id);
    if (!original || !copy || copy == original)
        return;
    copyId = copy->GetId();
    copied = true;
    ApplyOptions(original->GetTimeline(), copy->GetTimeline());
}

void DuplicateSourceTimelineCmd::ApplyOptions(const Timeline* from, Timeline* to) const
{
    if (copyPlaybackTime)
        to->SetPlaybackTime(from->GetPlaybackTime());
    if (copyInOut)
        to->SetPlaybackRange(from->GetPlaybackRangeStartFrame(), from->GetPlaybackRangeEndFrame());
    if (copyRangeBookmarks) {
        QList<QPair<int, int>> ranges;
        for (const RangeBookmark* range : from->GetRangeBookmarks())
            ranges.append({range->startFrame, range->endFrame});
        to->AddRangeBookmarks(ranges);
    }
    // On a source timeline a record's source frame is also its timeline frame.
    for (const FrameBookmark* record : from->GetFrameBookmarks()) {
        // Strokes need a record to hold them: with frame bookmarks off and annotations on, a
        // record with strokes is still added and one without is skipped. With only frame bookmarks
        // on, each is added without its strokes.
        if (!copyFrameBookmarks && !(copyAnnotations && !record->strokes.isEmpty()))
            continue;
        to->AddFrameBookmark(record->frame, nullptr);
        if (copyAnnotations)
            if (FrameBookmark* added = to->GetFrameBookmark(record->frame))
                added->strokes = record->strokes;
    }
    if (copyAnnotations) {
        const FrameBookmark* background = from->GetBackgroundAnnotation();
        // The copy gets a record of its own with just the frames and strokes.
        auto* record = new FrameBookmark(background->frame);
        record->timelineFrame = background->timelineFrame;
        record->strokes = background->strokes;
        to->SetBackgroundAnnotation(record);
    }
    if (copyAudioTrack)
        to->SetSourceAudioStreamIndex(from->GetSourceAudioStreamIndex());
    if (copyAudioDelay)
        to->SetSourceAudioDelay(from->GetSourceAudioDelay());
}

void DuplicateSourceTimelineCmd::undo()
{
    if (!project || copyId.isNull())
        return;
    TimelineItem* copy = project->FindSourceItem(copyId);
    if (!copy)
        return;
    project->RemoveSourceItem(copyId);
    // copyId stays set, so the next redo can reuse it.
    project->DeleteItemLater(copy);
}
