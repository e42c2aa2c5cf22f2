#pragma once

#include <QPointer>
#include <QString>
#include <QUndoCommand>
#include <QUuid>

class FolderItem;
class Project;

// Adds a folder. The first redo creates it (the project may choose another
// parent than the one asked for) and records its id, parent and place; undo
// takes it out and keeps it with its children, and a later redo puts that
// same folder back. GUI thread only.
class AddFolderCmd : public QUndoCommand
{
public:
    AddFolderCmd(Project* project, const QString& name, const QUuid& parentId);
    ~AddFolderCmd() override;

    void undo() override;
    void redo() override;

    // The folder the first redo created; null when none.
    QUuid GetFolderId() const { return folderId; }

private:
    QPointer<Project> project;
    FolderItem* keptFolder = nullptr; // owned while out of the project
    QUuid folderId;
    QUuid parentId;
    int index = -1;
    QString name;
};
