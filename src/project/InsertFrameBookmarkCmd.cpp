/*
 * Adds a bookmark record at one frame and takes it out again, passing ownership between timeline
 * and command. A redo hands over the kept record, or null on the first run, and an undo stores a
 * reduced copy for the next redo.
 */
#include "project/InsertFrameBookmarkCmd.h"

#include "project/Project.h"
#include "project/UndoCommandSupport.h"
#include "timeline/FrameBookmark.h"
#include "timeline/Timeline.h"

InsertFrameBookmarkCmd::InsertFrameBookmarkCmd(Project* project, const QUuid& timelineItemId,
                                               int frame)
    : project(project)
    , timelineItemId(timelineItemId)
    , frame(frame)
{
    setText(QStringLiteral("InsertFrameBookmark"));
}

InsertFrameBookmarkCmd::~InsertFrameBookmarkCmd()
{
    delete keptRecord;
}

void InsertFrameBookmarkCmd::redo()
{
    Timeline* timeline = undosupport::FindTimeline(project, timelineItemId, true);
    if (!timeline)
        return;
    // A refused record (the frame has one, or no clip covers it) is dropped.
    if (timeline->AddFrameBookmark(frame, keptRecord) < 0)
        delete keptRecord;
    // The record now belongs to the timeline or is deleted, so the destructor must not see it
    // again.
    keptRecord = nullptr;
}

void InsertFrameBookmarkCmd::undo()
{
    Timeline* timeline = undosupport::FindTimeline(project, timelineItemId, true);
    if (!timeline)
        return;
    FrameBookmark* taken = timeline->TakeFrameBookmark(frame);
    if (!taken)
        return;
    // Copying field by field leaves the note behind; the taken record is deleted once its strokes
    // are copied.
    auto* record = new FrameBookmark(taken->frame);
    record->timelineFrame = taken->timelineFrame;
    record->strokes = taken->strokes;
    delete taken;
    delete keptRecord;
    keptRecord = record;
}
