/*
 * Swaps a timeline's frame offset override and its enabled flag, as one pair, with the stored pair
 * on each step.
 */
#include "project/SetTcFrameOffsetOverrideCmd.h"

#include "project/Project.h"
#include "project/UndoCommandSupport.h"
#include "timeline/Timeline.h"

SetTcFrameOffsetOverrideCmd::SetTcFrameOffsetOverrideCmd(Project* project,
                                                         const QUuid& timelineItemId, int offset,
                                                         bool enabled)
    : project(project)
    , timelineItemId(timelineItemId)
    , offset(offset)
    , enabled(enabled)
{
    setText(QStringLiteral("SetTcFrameOffsetOverride"));
}

void SetTcFrameOffsetOverrideCmd::Exchange()
{
    Timeline* timeline = undosupport::FindTimeline(project, timelineItemId, true);
    if (!timeline)
        return;
    // Both values are read before the setter, which replaces both. With 5 and on stored, 0 and off
    // current, redo passes 5 and on, and undo then passes 0 and off.
    const int currentOffset = timeline->GetTimeControlFrameOffsetOverride();
    const bool currentEnabled = timeline->IsTimeControlFrameOffsetOverrideEnabled();
    timeline->SetTimeControlFrameOffsetOverride(offset, enabled);
    offset = currentOffset;
    enabled = currentEnabled;
}
