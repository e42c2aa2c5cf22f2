#include "project/DeleteTimelineCmd.h"

#include "project/Project.h"
#include "project/TimelineItem.h"
#include "project/UndoCommandSupport.h"

DeleteTimelineCmd::DeleteTimelineCmd(Project* project, const QUuid& timelineItemId)
    : project(project)
    , timelineItemId(timelineItemId)
{
    setText(QStringLiteral("DeleteTimeline"));
}

DeleteTimelineCmd::~DeleteTimelineCmd()
{
    undosupport::ReleaseKeptItem(project, keptItem);
}

void DeleteTimelineCmd::redo()
{
    if (!project || keptItem)
        return;
    TimelineItem* item = project->FindTimelineItem(timelineItemId, false);
    // Only an item in the tree: one inside a folder that is itself out of
    // the project stays owned by that folder.
    if (!item || project->FindItem(timelineItemId) != item)
        return;
    undosupport::RecordPlaceOnce(project, item, parentId, index);
    project->RemoveTimelineItem(timelineItemId);
    keptItem = item;
}

void DeleteTimelineCmd::undo()
{
    if (!project || !keptItem)
        return;
    project->InsertTimelineItem(keptItem, parentId, index);
    keptItem = nullptr;
}
