/*
 * Undo and redo are one and the same swap, which relies on the undo stack alternating them.
 */
#include "project/RenameProjectItemCmd.h"

#include "project/Project.h"

RenameProjectItemCmd::RenameProjectItemCmd(Project* project, const QUuid& itemId,
                                           const QString& name)
    : project(project)
    , itemId(itemId)
    , name(name)
{
}

void RenameProjectItemCmd::redo()
{
    Exchange();
}

void RenameProjectItemCmd::undo()
{
    Exchange();
}

void RenameProjectItemCmd::Exchange()
{
    if (!project)
        return;
    // Read before RenameItem: with "B" stored and "A" current, redo passes "B" and keeps "A".
    const QString current = project->GetItemName(itemId);
    project->RenameItem(itemId, name);
    name = current;
}
