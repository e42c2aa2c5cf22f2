/*
 * Undo and redo share one exchange, which leaves in the stored folder and index the place the
 * opposite step needs.
 */
#include "project/MoveProjectItemCmd.h"

#include "project/FolderItem.h"
#include "project/Project.h"

MoveProjectItemCmd::MoveProjectItemCmd(Project* project, const QUuid& itemId,
                                       const QUuid& targetFolderId, int index)
    : project(project)
    , itemId(itemId)
    , targetFolderId(targetFolderId)
    , index(index)
{
}

void MoveProjectItemCmd::redo()
{
    // Set only on success, so a redo that found nothing leaves the next one counting as the first.
    if (Exchange(redone))
        redone = true;
}

void MoveProjectItemCmd::undo()
{
    Exchange(true);
}

bool MoveProjectItemCmd::Exchange(bool keepIndex)
{
    // A folder never moves into itself.
    if (!project || itemId == targetFolderId)
        return false;
    ProjectItem* item = project->FindItem(itemId);
    if (!item)
        return false;
    const FolderItem* folder = project->FindFolder(item->GetParentId());
    if (!folder)
        return false;
    // Read before the move changes them. From 1 to 3 in one folder the item lands at 2; undo then
    // stores 2 for the next redo.
    const QUuid previousFolderId = folder->GetId();
    const int previousIndex = folder->IndexOf(item);
    project->MoveItem(item, targetFolderId, index, keepIndex, true);
    targetFolderId = previousFolderId;
    index = previousIndex;
    return true;
}
