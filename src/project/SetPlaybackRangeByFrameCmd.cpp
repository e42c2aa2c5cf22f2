/*
 * Swaps a timeline's playback range with the stored one, except that the first run may take the
 * range to keep from the caller.
 */
#include "project/SetPlaybackRangeByFrameCmd.h"

#include "project/Project.h"
#include "project/UndoCommandSupport.h"
#include "timeline/Timeline.h"

SetPlaybackRangeByFrameCmd::SetPlaybackRangeByFrameCmd(Project* project,
                                                       const QUuid& timelineItemId, int startFrame,
                                                       int endFrame, int previousStartFrame,
                                                       int previousEndFrame)
    : project(project)
    , timelineItemId(timelineItemId)
    , startFrame(startFrame)
    , endFrame(endFrame)
    , previousStartFrame(previousStartFrame)
    , previousEndFrame(previousEndFrame)
{
    setText(QStringLiteral("SetPlaybackRange"));
}

void SetPlaybackRangeByFrameCmd::Exchange()
{
    Timeline* timeline = undosupport::FindTimeline(project, timelineItemId, true);
    if (!timeline)
        return;
    int currentStart = timeline->GetPlaybackRangeStartFrame();
    int currentEnd = timeline->GetPlaybackRangeEndFrame(); // the last frame when open
    // Range 0 to 99 dragged to 10 to 50: the timeline already reads 10 to 50, so redo keeps the
    // passed 0 to 99 for undo.
    if (previousStartFrame >= 0 && previousEndFrame >= 0) {
        currentStart = previousStartFrame;
        currentEnd = previousEndFrame;
        // Cleared after one use; otherwise undo would keep 0 to 99 again and the next redo could
        // not return to 10 to 50.
        previousStartFrame = -1;
        previousEndFrame = -1;
    }
    timeline->SetPlaybackRange(startFrame, endFrame);
    startFrame = currentStart;
    endFrame = currentEnd;
}
