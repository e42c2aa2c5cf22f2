#pragma once

#include <QPointer>
#include <QUndoCommand>
#include <QUuid>

class Clip;
class Project;

// Takes the clip at an index out of an edited timeline and keeps it; undo
// links it to the Source the project holds now under its source id and puts
// it back at the same index. GUI thread only.
class DeleteClipCmd : public QUndoCommand
{
public:
    DeleteClipCmd(Project* project, const QUuid& timelineItemId, int index);
    ~DeleteClipCmd() override;

    void undo() override;
    void redo() override;

private:
    QPointer<Project> project;
    QUuid timelineItemId;
    Clip* keptClip = nullptr; // owned while out of the timeline
    int index;
    QUuid sourceId;
};
