#pragma once

#include <QPointer>
#include <QUndoCommand>
#include <QUuid>

class Clip;
class Project;

// Inserts a clip (handed over at construction) into an edited timeline.
// Each redo first links the clip to the Source the project holds now under
// the recorded source id (the source item may have been made again since),
// then inserts it; the actual index replaces the stored one. Undo takes out
// only the clip this command inserted. While the clip is not in the
// timeline the command owns it. GUI thread only.
class InsertClipCmd : public QUndoCommand
{
public:
    InsertClipCmd(Project* project, const QUuid& timelineItemId, Clip* clip, int index);
    ~InsertClipCmd() override;

    void undo() override;
    void redo() override;

private:
    QPointer<Project> project;
    QUuid timelineItemId;
    Clip* clip = nullptr; // owned while not inserted; null after a lost clip
    int index;
    QUuid sourceId;       // recorded by the first redo
    QUuid clipId;         // finds the clip again, whatever moved meanwhile
    bool inserted = false; // the clip is in the timeline: the timeline owns it
};
