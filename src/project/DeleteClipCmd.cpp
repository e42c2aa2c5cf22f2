/*
 * Passes one clip between its timeline and keptClip, which also serves as the state: redo acts
 * only while it is null, undo only while it is set.
 */
#include "project/DeleteClipCmd.h"

#include "media/Source.h"
#include "project/Project.h"
#include "project/TimelineItem.h"
#include "project/UndoCommandSupport.h"
#include "timeline/Clip.h"
#include "timeline/Timeline.h"

DeleteClipCmd::DeleteClipCmd(Project* project, const QUuid& timelineItemId, int index)
    : project(project)
    , timelineItemId(timelineItemId)
    , index(index)
{
}

DeleteClipCmd::~DeleteClipCmd()
{
    delete keptClip;
}

void DeleteClipCmd::redo()
{
    if (keptClip)
        return;
    Timeline* timeline = undosupport::FindTimeline(project, timelineItemId, false);
    if (!timeline)
        return;
    keptClip = timeline->RemoveClip(index, true);
    if (keptClip && keptClip->GetSource())
        sourceId = keptClip->GetSource()->GetId();
}

void DeleteClipCmd::undo()
{
    if (!keptClip)
        return;
    Timeline* timeline = undosupport::TimelineForReturningClips(project, timelineItemId);
    if (!timeline)
        return;
    undosupport::RelinkClip(project, keptClip, sourceId);
    // A negative result means the clip was not taken, so it stays owned here for another undo or
    // the destructor.
    if (timeline->InsertClip(keptClip, index, true) >= 0)
        keptClip = nullptr;
}
