#pragma once

#include <QPointer>
#include <QUndoCommand>
#include <QUuid>

class Project;

// Moves an item to a folder and index; each step swaps the stored place with
// the one the item leaves. The first redo counts the index in the folder as
// it was before the item was taken out (a later place in the same folder is
// lowered by one); undo and every later redo use the stored index as it is,
// since it is then a place the item really had. GUI thread only.
class MoveProjectItemCmd : public QUndoCommand
{
public:
    MoveProjectItemCmd(Project* project, const QUuid& itemId, const QUuid& targetFolderId,
                       int index);

    void undo() override;
    void redo() override;

private:
    // False when the item or its folder was not found (nothing stored changes).
    bool Exchange(bool keepIndex);

    QPointer<Project> project;
    QUuid itemId;
    QUuid targetFolderId;
    int index;
    bool redone = false; // a redo has moved the item: later redos keep the index
};
