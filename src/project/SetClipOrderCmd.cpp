/*
 * Reorders a timeline's clips from two stored lists instead of a swap, because newOrder may name
 * only some of the clips and could not restore the rest.
 */
#include "project/SetClipOrderCmd.h"

#include "project/Project.h"
#include "project/UndoCommandSupport.h"
#include "timeline/Timeline.h"

SetClipOrderCmd::SetClipOrderCmd(Project* project, const QUuid& timelineItemId,
                                 const QList<QUuid>& clipIds)
    : project(project)
    , timelineItemId(timelineItemId)
    , newOrder(clipIds)
{
    setText(QStringLiteral("SetClipOrder"));
    // Build the command before the clips move; when no timeline is found, previousOrder stays
    // empty.
    if (const Timeline* timeline = undosupport::FindTimeline(project, timelineItemId, true))
        previousOrder = timeline->GetClipIds();
}

void SetClipOrderCmd::redo()
{
    if (Timeline* timeline = undosupport::FindTimeline(project, timelineItemId, true))
        timeline->SetClipOrder(newOrder);
}

void SetClipOrderCmd::undo()
{
    if (Timeline* timeline = undosupport::FindTimeline(project, timelineItemId, true))
        timeline->SetClipOrder(previousOrder);
}
