#pragma once

#include <QPointer>
#include <QUndoCommand>
#include <QUuid>

class Project;
class TimelineItem;

// Takes an edited timeline item out of the project and keeps it; undo puts
// it back at its first recorded place, or into TIMELINES when that parent is
// gone. GUI thread only.
class DeleteTimelineCmd : public QUndoCommand
{
public:
    DeleteTimelineCmd(Project* project, const QUuid& timelineItemId);
    ~DeleteTimelineCmd() override;

    void undo() override;
    void redo() override;

private:
    QPointer<Project> project;
    TimelineItem* keptItem = nullptr; // owned while out of the project
    QUuid timelineItemId;
    QUuid parentId; // recorded by the first redo that finds the parent
    int index = -1;
};
