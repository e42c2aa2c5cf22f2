#pragma once

#include <QPointer>
#include <QUndoCommand>
#include <QUuid>

class Project;

// Sets a timeline's playback range; each step swaps the stored range with
// the timeline's. Previous frames (both 0 or more) stand in for the range
// read on the first run: the time bar commits a handle drag after the
// timeline already shows the dragged range. GUI thread only.
class SetPlaybackRangeByFrameCmd : public QUndoCommand
{
public:
    SetPlaybackRangeByFrameCmd(Project* project, const QUuid& timelineItemId, int startFrame,
                               int endFrame, int previousStartFrame, int previousEndFrame);

    void undo() override { Exchange(); }
    void redo() override { Exchange(); }

private:
    void Exchange();

    QPointer<Project> project;
    QUuid timelineItemId;
    int startFrame;
    int endFrame;
    int previousStartFrame;
    int previousEndFrame;
};
