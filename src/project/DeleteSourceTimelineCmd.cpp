#include "project/DeleteSourceTimelineCmd.h"

#include "project/Project.h"
#include "project/TimelineItem.h"
#include "project/UndoCommandSupport.h"

DeleteSourceTimelineCmd::DeleteSourceTimelineCmd(Project* project, const QUuid& sourceItemId)
    : project(project)
    , sourceItemId(sourceItemId)
{
    setText(QStringLiteral("DeleteSource"));
}

DeleteSourceTimelineCmd::~DeleteSourceTimelineCmd()
{
    undosupport::ReleaseKeptItem(project, keptItem);
}

void DeleteSourceTimelineCmd::redo()
{
    if (!project || keptItem)
        return;
    TimelineItem* item = project->FindSourceItem(sourceItemId);
    // Only an item in the tree: one inside a folder that is itself out of
    // the project stays owned by that folder.
    if (!item || !item->GetSource() || project->FindItem(sourceItemId) != item)
        return;
    undosupport::RecordPlaceOnce(project, item, parentId, index);
    project->RemoveSourceItem(sourceItemId);
    keptItem = item;
}

void DeleteSourceTimelineCmd::undo()
{
    if (!project || !keptItem)
        return;
    // Putting a source back reads its files again (a parse wait) and
    // rebuilds the item: the pointer handed over is not used afterwards.
    const undosupport::StepGuard guard;
    project->InsertSourceItem(keptItem, parentId, index);
    keptItem = nullptr;
}
