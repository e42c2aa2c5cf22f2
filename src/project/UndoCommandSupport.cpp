/*
 * Helpers for project undo commands: looking up timelines by id, recording an item's place,
 * relinking clips to current sources and releasing kept items. A shared counter tells how many
 * steps that may deliver events are running.
 */
#include "project/UndoCommandSupport.h"

#include "project/FolderItem.h"
#include "project/Project.h"
#include "project/ProjectItem.h"
#include "project/TimelineItem.h"
#include "timeline/Clip.h"

namespace undosupport {

namespace {
// A count, not a flag, so an inner step that ends leaves the outer one marked.
int activeSteps = 0; // GUI thread only
} // namespace

Timeline* FindTimeline(const Project* project, const QUuid& id, bool includeSources)
{
    if (!project)
        return nullptr;
    const TimelineItem* item = project->FindTimelineItem(id, includeSources);
    return item ? item->GetTimeline() : nullptr;
}

void RecordPlaceOnce(const Project* project, const ProjectItem* item, QUuid& parentId, int& index)
{
    // A set parentId doubles as the "already recorded" mark, so later calls keep the first place.
    if (!project || !item || !parentId.isNull())
        return;
    if (const FolderItem* parent = project->FindFolder(item->GetParentId())) {
        parentId = parent->GetId();
        index = parent->IndexOf(item);
    }
}

Timeline* TimelineForReturningClips(Project* project, const QUuid& timelineItemId)
{
    // Taken before the reload, whose wait delivers events, and held until return.
    const StepGuard guard;
    if (project)
        project->ReloadRestored();
    // Looked up after the wait, since the events may have changed the project.
    return FindTimeline(project, timelineItemId, false);
}

void RelinkClip(const Project* project, Clip* clip, const QUuid& sourceId)
{
    const TimelineItem* sourceItem = project ? project->FindSourceItem(sourceId) : nullptr;
    if (Source* current = sourceItem ? sourceItem->GetSource() : nullptr;
        current && current != clip->GetSource())
        clip->SetSource(current);
}

void ReleaseKeptItem(Project* project, ProjectItem* item)
{
    if (!item)
        return;
    if (project)
        project->DeleteItemLater(item);
    else
        delete item;
}

StepGuard::StepGuard()
{
    ++activeSteps;
}

StepGuard::~StepGuard()
{
    --activeSteps;
}

int StepGuard::ActiveCount()
{
    return activeSteps;
}

} // namespace undosupport
