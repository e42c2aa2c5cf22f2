#pragma once

#include <QList>
#include <QPointer>
#include <QUndoCommand>
#include <QUuid>

class Project;

// Moves the listed clips to the front of a timeline's master track in list
// order; undo applies the whole order read at construction. GUI thread only.
class SetClipOrderCmd : public QUndoCommand
{
public:
    SetClipOrderCmd(Project* project, const QUuid& timelineItemId, const QList<QUuid>& clipIds);

    void undo() override;
    void redo() override;

private:
    QPointer<Project> project;
    QUuid timelineItemId;
    QList<QUuid> newOrder;
    QList<QUuid> previousOrder;
};
