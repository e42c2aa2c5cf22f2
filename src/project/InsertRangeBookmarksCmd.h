#pragma once

#include <QList>
#include <QPointer>
#include <QUndoCommand>
#include <QUuid>

class Project;

// Adds range bookmarks given as pairs (start, end) by position. Which ranges
// the command owns is decided once, at construction: only those the timeline
// does not have yet, and none at all when the item is missing or the lists
// differ in length (the command is then unarmed and does nothing). GUI
// thread only.
class InsertRangeBookmarksCmd : public QUndoCommand
{
public:
    InsertRangeBookmarksCmd(Project* project, const QUuid& timelineItemId,
                            const QList<int>& startFrames, const QList<int>& endFrames);

    void undo() override;
    void redo() override;

private:
    QPointer<Project> project;
    QUuid timelineItemId;
    QList<int> startFrames;
    QList<int> endFrames;
    bool armed = false;
};
