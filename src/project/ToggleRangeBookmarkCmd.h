#pragma once

#include <QPointer>
#include <QUndoCommand>
#include <QUuid>

class Project;

// Adds a range bookmark when the timeline lacks that exact range, else
// removes it; undo and redo run the same toggle. GUI thread only.
class ToggleRangeBookmarkCmd : public QUndoCommand
{
public:
    ToggleRangeBookmarkCmd(Project* project, const QUuid& timelineItemId, int startFrame,
                           int endFrame);

    void undo() override { Toggle(); }
    void redo() override { Toggle(); }

private:
    void Toggle();

    QPointer<Project> project;
    QUuid timelineItemId;
    int startFrame;
    int endFrame;
};
