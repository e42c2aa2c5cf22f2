#pragma once

#include <QPointer>
#include <QUndoCommand>
#include <QUuid>

class Project;

// Selects a source's audio stream; each step swaps the stored index with the
// source timeline's. GUI thread only.
class SetAudioTrackCmd : public QUndoCommand
{
public:
    SetAudioTrackCmd(Project* project, const QUuid& sourceItemId, int audioTrackIndex);

    void undo() override { Exchange(); }
    void redo() override { Exchange(); }

private:
    void Exchange();

    QPointer<Project> project;
    QUuid sourceItemId;
    int audioTrackIndex;
};
