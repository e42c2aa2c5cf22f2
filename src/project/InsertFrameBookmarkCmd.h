#pragma once

#include <QPointer>
#include <QUndoCommand>
#include <QUuid>

class Project;
struct FrameBookmark;

// Bookmarks a timeline frame. The first redo makes an empty record; undo
// takes the record out and keeps a fresh one with its strokes only (no note,
// no annotation history), which the next redo puts back. GUI thread only.
class InsertFrameBookmarkCmd : public QUndoCommand
{
public:
    InsertFrameBookmarkCmd(Project* project, const QUuid& timelineItemId, int frame);
    ~InsertFrameBookmarkCmd() override;

    void undo() override;
    void redo() override;

private:
    QPointer<Project> project;
    QUuid timelineItemId;
    int frame;
    FrameBookmark* keptRecord = nullptr; // owned while out of the timeline
};
