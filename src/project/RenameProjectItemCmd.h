#pragma once

#include <QPointer>
#include <QString>
#include <QUndoCommand>
#include <QUuid>

class Project;

// Renames an item; each step swaps the stored name with the item's current
// one (empty when the item is gone). GUI thread only.
class RenameProjectItemCmd : public QUndoCommand
{
public:
    RenameProjectItemCmd(Project* project, const QUuid& itemId, const QString& name);

    void undo() override;
    void redo() override;

private:
    void Exchange();

    QPointer<Project> project;
    QUuid itemId;
    QString name;
};
