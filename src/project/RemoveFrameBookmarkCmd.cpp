/*
 * Moves a frame's bookmark record between the timeline and this command: redo() takes it out and
 * keeps a copy in keptRecord, undo() gives the copy back, and whether keptRecord is set decides
 * which of the two may act.
 */
#include "project/RemoveFrameBookmarkCmd.h"

#include "project/Project.h"
#include "project/UndoCommandSupport.h"
#include "timeline/FrameBookmark.h"
#include "timeline/Timeline.h"

RemoveFrameBookmarkCmd::RemoveFrameBookmarkCmd(Project* project, const QUuid& timelineItemId,
                                               int frame)
    : project(project)
    , timelineItemId(timelineItemId)
    , frame(frame)
{
    setText(QStringLiteral("RemoveFrameBookmark"));
}

RemoveFrameBookmarkCmd::~RemoveFrameBookmarkCmd()
{
    delete keptRecord;
}

void RemoveFrameBookmarkCmd::redo()
{
    Timeline* timeline = undosupport::FindTimeline(project, timelineItemId, true);
    if (!timeline || keptRecord)
        return;
    FrameBookmark* taken = timeline->TakeFrameBookmark(frame);
    if (!taken)
        return;
    auto* record = new FrameBookmark(taken->frame);
    record->timelineFrame = taken->timelineFrame;
    record->strokes = taken->strokes;
    record->note = taken->note;
    record->noteLabel = taken->noteLabel;
    delete taken;
    keptRecord = record;
}

void RemoveFrameBookmarkCmd::undo()
{
    if (!keptRecord)
        return;
    Timeline* timeline = undosupport::FindTimeline(project, timelineItemId, true);
    if (!timeline)
        return;
    // A negative result means the timeline did not take the record, so it is freed here; otherwise
    // the timeline owns it. Clearing the pointer keeps the destructor from deleting it and lets
    // redo() act again.
    if (timeline->AddFrameBookmark(frame, keptRecord) < 0)
        delete keptRecord;
    keptRecord = nullptr;
}
