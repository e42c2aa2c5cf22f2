#pragma once

#include <QPointer>
#include <QString>
#include <QUndoCommand>
#include <QUuid>

class Project;
class TimelineItem;

// Adds an empty edited timeline. The first redo creates it and records its
// id, parent and place; undo takes the item out and keeps it, and a later
// redo puts that same item back. GUI thread only.
class AddTimelineCmd : public QUndoCommand
{
public:
    AddTimelineCmd(Project* project, const QString& name, const QUuid& parentId);
    ~AddTimelineCmd() override;

    void undo() override;
    void redo() override;

    // The timeline item the first redo created; null when none.
    QUuid GetTimelineItemId() const { return timelineItemId; }

private:
    QPointer<Project> project;
    TimelineItem* keptItem = nullptr; // owned while out of the project
    QUuid timelineItemId;
    QUuid parentId;
    int index = -1;
    QString name;
};
