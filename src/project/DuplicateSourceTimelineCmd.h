#pragma once

#include <QPointer>
#include <QUndoCommand>
#include <QUuid>

class Project;
class Timeline;

// Duplicates a source item: a new source item over the same media right
// after the original, parsed before redo returns, then given what the seven
// options (copied from the preferences at construction) ask for of the
// original's settings. The first redo records the copy's id and every later
// redo makes the copy under that same id, so commands naming the copy keep
// finding it. Undo takes the copy out; the project deletes it on a later
// pass. GUI thread only.
class DuplicateSourceTimelineCmd : public QUndoCommand
{
public:
    DuplicateSourceTimelineCmd(Project* project, const QUuid& sourceItemId);

    void undo() override;
    void redo() override;

    // The copy made by the last redo; null before it and when none was made.
    QUuid GetCopyId() const { return copied ? copyId : QUuid(); }

private:
    void ApplyOptions(const Timeline* from, Timeline* to) const;

    QPointer<Project> project;
    QUuid sourceItemId;
    QUuid copyId;       // recorded by the first redo that made a copy
    bool copied = false; // the last redo made a copy
    bool copyPlaybackTime;
    bool copyInOut;
    bool copyFrameBookmarks;
    bool copyRangeBookmarks;
    bool copyAudioTrack;
    bool copyAudioDelay;
    bool copyAnnotations;
};
