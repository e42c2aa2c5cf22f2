/*
 * Adds or removes one exact range bookmark, deciding afresh on each step from what the timeline
 * holds.
 */
#include "project/ToggleRangeBookmarkCmd.h"

#include "project/Project.h"
#include "project/UndoCommandSupport.h"
#include "timeline/Timeline.h"

ToggleRangeBookmarkCmd::ToggleRangeBookmarkCmd(Project* project, const QUuid& timelineItemId,
                                               int startFrame, int endFrame)
    : project(project)
    , timelineItemId(timelineItemId)
    , startFrame(startFrame)
    , endFrame(endFrame)
{
    setText(QStringLiteral("ToggleRangeBookmark"));
}

void ToggleRangeBookmarkCmd::Toggle()
{
    Timeline* timeline = undosupport::FindTimeline(project, timelineItemId, true);
    if (!timeline)
        return;
    // If 10 to 20 is absent, redo adds it and undo, now finding it, removes it; if present, the
    // two run the other way round.
    if (timeline->HasRangeBookmark(startFrame, endFrame))
        timeline->RemoveRangeBookmark(startFrame, endFrame);
    else
        timeline->AddRangeBookmark(startFrame, endFrame);
}
