#include "project/AddSourceTimelinesCmd.h"

#include "project/Project.h"
#include "project/TimelineItem.h"
#include "project/UndoCommandSupport.h"

AddSourceTimelinesCmd::AddSourceTimelinesCmd(Project* project,
                                             const QList<SourceDescription>& descriptions)
    : project(project)
    , descriptions(descriptions)
{
    setText(QStringLiteral("AddSource(s)"));
}

void AddSourceTimelinesCmd::redo()
{
    if (!project)
        return;
    const undosupport::StepGuard guard;
    // Items an earlier undo released may carry the ids about to be used
    // again: they go first, so that retiring them reaches only themselves.
    project->DeletePendingItems();
    project->AddSources(descriptions);
}

void AddSourceTimelinesCmd::undo()
{
    if (!project)
        return;
    for (const SourceDescription& description : std::as_const(descriptions)) {
        TimelineItem* item = project->FindSourceItem(description.id);
        if (!item)
            continue;
        project->RemoveSourceItem(description.id);
        project->DeleteItemLater(item);
    }
}
