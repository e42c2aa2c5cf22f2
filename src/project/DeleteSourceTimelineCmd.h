#pragma once

#include <QPointer>
#include <QUndoCommand>
#include <QUuid>

class Project;
class TimelineItem;

// Takes a source item out of the project (the project manager deletes the
// clips using it first) and keeps it; undo puts it back at its first recorded
// place, or into SOURCES when that parent is gone (the project reads its
// files again there, waiting for the parse). An item without a Source is
// left alone. GUI thread only.
class DeleteSourceTimelineCmd : public QUndoCommand
{
public:
    DeleteSourceTimelineCmd(Project* project, const QUuid& sourceItemId);
    ~DeleteSourceTimelineCmd() override;

    void undo() override;
    void redo() override;

private:
    QPointer<Project> project;
    TimelineItem* keptItem = nullptr; // owned while out of the project
    QUuid sourceItemId;
    QUuid parentId; // recorded by the first redo that finds the parent
    int index = -1;
};
