/*
 * Swaps a timeline's audio override id with the stored one, finding the timeline by id again on
 * each step.
 */
#include "project/SetAudioOverrideCmd.h"

#include "project/Project.h"
#include "project/UndoCommandSupport.h"
#include "timeline/Timeline.h"

SetAudioOverrideCmd::SetAudioOverrideCmd(Project* project, const QUuid& timelineItemId,
                                         const QUuid& overrideTimelineId)
    : project(project)
    , timelineItemId(timelineItemId)
    , overrideTimelineId(overrideTimelineId)
{
    setText(QStringLiteral("SetAudioOverride"));
}

void SetAudioOverrideCmd::Exchange()
{
    // The true lets the id name a source item too; when nothing is found, the stored id stays
    // unchanged.
    Timeline* timeline = undosupport::FindTimeline(project, timelineItemId, true);
    if (!timeline)
        return;
    const QUuid current = timeline->GetAudioOverrideTimelineId();
    timeline->SetAudioOverrideTimelineId(overrideTimelineId);
    overrideTimelineId = current;
}
