#pragma once

#include <QPointer>
#include <QUndoCommand>
#include <QUuid>

class Project;

// Sets the item whose audio plays instead of a timeline's own (null: none);
// each step swaps the stored id with the timeline's. GUI thread only.
class SetAudioOverrideCmd : public QUndoCommand
{
public:
    SetAudioOverrideCmd(Project* project, const QUuid& timelineItemId,
                        const QUuid& overrideTimelineId);

    void undo() override { Exchange(); }
    void redo() override { Exchange(); }

private:
    void Exchange();

    QPointer<Project> project;
    QUuid timelineItemId;
    QUuid overrideTimelineId;
};
