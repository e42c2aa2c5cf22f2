/*
 * Creates the timeline item once, then passes that same object back and forth: undo moves it into
 * keptItem, and redo returns it to the recorded parent and place, so its id stays valid for later
 * commands.
 */
#include "project/AddTimelineCmd.h"

#include "project/FolderItem.h"
#include "project/Project.h"
#include "project/TimelineItem.h"
#include "project/UndoCommandSupport.h"

AddTimelineCmd::AddTimelineCmd(Project* project, const QString& name, const QUuid& parentId)
    : project(project)
    , parentId(parentId)
    , name(name)
{
    setText(QStringLiteral("AddTimeline"));
}

AddTimelineCmd::~AddTimelineCmd()
{
    undosupport::ReleaseKeptItem(project, keptItem);
}

void AddTimelineCmd::redo()
{
    if (!project)
        return;
    if (keptItem) {
        project->InsertTimelineItem(keptItem, parentId, index);
        keptItem = nullptr;
        return;
    }
    // An id without a kept item means creation already ran and no undo has handed the item over,
    // so no second one is made.
    if (!timelineItemId.isNull())
        return;
    TimelineItem* item = project->AddTimeline(name, parentId, true, QUuid(), -1);
    timelineItemId = item->GetId();
    parentId = item->GetParentId();
    if (const FolderItem* parent = project->FindFolder(parentId))
        index = parent->IndexOf(item);
}

void AddTimelineCmd::undo()
{
    if (!project)
        return;
    TimelineItem* item = project->FindTimelineItem(timelineItemId, false);
    if (!item)
        return;
    project->RemoveTimelineItem(timelineItemId);
    keptItem = item;
}
