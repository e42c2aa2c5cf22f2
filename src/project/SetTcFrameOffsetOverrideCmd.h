#pragma once

#include <QPointer>
#include <QUndoCommand>
#include <QUuid>

class Project;

// Sets a timeline's time-control frame offset override and its switch; each
// step swaps the stored pair with the timeline's. GUI thread only.
class SetTcFrameOffsetOverrideCmd : public QUndoCommand
{
public:
    SetTcFrameOffsetOverrideCmd(Project* project, const QUuid& timelineItemId, int offset,
                                bool enabled);

    void undo() override { Exchange(); }
    void redo() override { Exchange(); }

private:
    void Exchange();

    QPointer<Project> project;
    QUuid timelineItemId;
    int offset;
    bool enabled;
};
