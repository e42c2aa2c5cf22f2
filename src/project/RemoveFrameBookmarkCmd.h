#pragma once

#include <QPointer>
#include <QUndoCommand>
#include <QUuid>

class Project;
struct FrameBookmark;

// Removes the bookmark record of a timeline frame and keeps a fresh copy of
// its strokes, note and note label (not its annotation history); undo puts
// that copy back. GUI thread only.
class RemoveFrameBookmarkCmd : public QUndoCommand
{
public:
    RemoveFrameBookmarkCmd(Project* project, const QUuid& timelineItemId, int frame);
    ~RemoveFrameBookmarkCmd() override;

    void undo() override;
    void redo() override;

private:
    QPointer<Project> project;
    QUuid timelineItemId;
    int frame;
    FrameBookmark* keptRecord = nullptr; // owned while out of the timeline
};
