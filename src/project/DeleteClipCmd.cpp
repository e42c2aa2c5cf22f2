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
    // Sources put back by this step are re-read first (a parse wait that
    // delivers events), so the clips go back on the re-read ones.
    const undosupport::StepGuard guard;
    if (project)
        project->ReloadRestored();
    Timeline* timeline = undosupport::FindTimeline(project, timelineItemId, false);
    if (!timeline)
        return;
    if (const TimelineItem* sourceItem = project->FindSourceItem(sourceId)) {
        Source* current = sourceItem->GetSource();
        if (current && current != keptClip->GetSource())
            keptClip->SetSource(current);
    }
    if (timeline->InsertClip(keptClip, index, true) >= 0)
        keptClip = nullptr;
}
