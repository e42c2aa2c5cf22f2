#include "project/DeleteFolderCmd.h"

#include "project/FolderItem.h"
#include "project/Project.h"
#include "project/UndoCommandSupport.h"

DeleteFolderCmd::DeleteFolderCmd(Project* project, const QUuid& folderId)
    : project(project)
    , folderId(folderId)
{
    setText(QStringLiteral("DeleteFolder"));
}

DeleteFolderCmd::~DeleteFolderCmd()
{
    undosupport::ReleaseKeptItem(project, keptFolder);
}

void DeleteFolderCmd::redo()
{
    if (!project || keptFolder)
        return;
    FolderItem* folder = project->FindFolder(folderId);
    // A base folder has no parent to leave: "taking it out" would leave it in
    // the tree while this command believed it owned it.
    if (!folder || folder->IsBaseFolder())
        return;
    undosupport::RecordPlaceOnce(project, folder, parentId, index);
    project->RemoveFolderItem(folderId);
    keptFolder = folder;
}

void DeleteFolderCmd::undo()
{
    if (!project || !keptFolder)
        return;
    project->InsertFolderItem(keptFolder, parentId, index);
    keptFolder = nullptr;
}
