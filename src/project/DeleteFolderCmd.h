#pragma once

#include <QPointer>
#include <QUndoCommand>
#include <QUuid>

class FolderItem;
class Project;

// Takes a folder out of the project with whatever it still holds (the
// project manager deletes its timelines and sources with their own commands
// first) and keeps it; undo puts it back at its first recorded place, or into
// PROJECT when that parent is gone. Base folders are never taken. GUI thread
// only.
class DeleteFolderCmd : public QUndoCommand
{
public:
    DeleteFolderCmd(Project* project, const QUuid& folderId);
    ~DeleteFolderCmd() override;

    void undo() override;
    void redo() override;

private:
    QPointer<Project> project;
    FolderItem* keptFolder = nullptr; // owned while out of the project
    QUuid folderId;
    QUuid parentId; // recorded by the first redo that finds the parent
    int index = -1;
};
