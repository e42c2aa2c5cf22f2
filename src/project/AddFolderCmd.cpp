/*
 * Moves one folder between the project and keptFolder: a redo that finds it set reinserts that
 * folder, and one that finds it null creates a folder only while no id is recorded.
 */
#include "project/AddFolderCmd.h"

#include "project/FolderItem.h"
#include "project/Project.h"
#include "project/UndoCommandSupport.h"

AddFolderCmd::AddFolderCmd(Project* project, const QString& name, const QUuid& parentId)
    : project(project)
    , parentId(parentId)
    , name(name)
{
    setText(QStringLiteral("AddFolder"));
}

AddFolderCmd::~AddFolderCmd()
{
    undosupport::ReleaseKeptItem(project, keptFolder);
}

void AddFolderCmd::redo()
{
    if (!project)
        return;
    if (keptFolder) {
        project->InsertFolderItem(keptFolder, parentId, index);
        // The project owns the folder again; left set, the pointer would have the destructor
        // release it too.
        keptFolder = nullptr;
        return;
    }
    // Only the first run creates; a folder lost meanwhile is not made again.
    if (!folderId.isNull())
        return;
    FolderItem* folder = project->AddFolder(name, parentId, true);
    if (!folder)
        return; // too deep: the command stays empty
    folderId = folder->GetId();
    parentId = folder->GetParentId();
    // When no parent is found, index stays -1.
    if (const FolderItem* parent = project->FindFolder(parentId))
        index = parent->IndexOf(folder);
}

void AddFolderCmd::undo()
{
    if (!project)
        return;
    FolderItem* folder = project->FindFolder(folderId);
    if (!folder)
        return;
    project->RemoveFolderItem(folderId);
    keptFolder = folder;
}
