#pragma once

#include <QUuid>

class Clip;
class Project;
class ProjectItem;
class Timeline;

// What the project undo commands share: they name items by id and look them
// up again on every step, they own what they took out of the project, and a
// few of them wait inside a step (parsing, the engine's decode start) while
// events are delivered.
//
// GUI thread only.
namespace undosupport {

// The timeline of the timeline item (with includeSources also of the source
// item) with the id; null when the project, the item or its timeline is gone.
Timeline* FindTimeline(const Project* project, const QUuid& id, bool includeSources);

// Records the item's parent folder and its index there, once: nothing when
// parentId is set already or the parent folder is not found.
void RecordPlaceOnce(const Project* project, const ProjectItem* item, QUuid& parentId, int& index);

// The timeline that clips taken out of it go back to, for the undo of
// deleting them: the sources the same step put back are re-read first
// (Project::ReloadRestored, a parse wait that delivers events), so the clips
// return to the re-read Sources. Null when the project or the item is gone.
Timeline* TimelineForReturningClips(Project* project, const QUuid& timelineItemId);

// Links a clip to the Source the project holds now under the id (a source
// rebuilt since the clip was taken out has a new Source object).
void RelinkClip(const Project* project, Clip* clip, const QUuid& sourceId);

// Lets go of an item a command holds out of the project: the project deletes
// it on a later event-loop pass, after the engine has retired its timelines.
// Without a project (it went first) the item is deleted at once.
void ReleaseKeptItem(Project* project, ProjectItem* item);

// Marks a command step that may deliver events while it runs (a parse wait,
// an engine wait). The project manager defers clearing the undo stack while
// any such step runs, so the command is never deleted under its own step.
class StepGuard
{
public:
    StepGuard();
    ~StepGuard();
    StepGuard(const StepGuard&) = delete;
    StepGuard& operator=(const StepGuard&) = delete;
    // How many guarded steps run now (nested steps included).
    static int ActiveCount();
};

} // namespace undosupport
