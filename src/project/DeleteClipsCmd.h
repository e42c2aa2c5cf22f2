#pragma once

#include <QList>
#include <QPointer>
#include <QUndoCommand>
#include <QUuid>

class Clip;
class Project;

// Takes the clips at several indices out of an edited timeline at once (one
// layout, one signal) and keeps them; undo links each to the Source the
// project holds now under its source id and puts them all back at their
// indices at once. Deleting a selection of many sources uses it, one per
// timeline, where a DeleteClipCmd per clip laid the track out per clip.
// GUI thread only.
class DeleteClipsCmd : public QUndoCommand
{
public:
    DeleteClipsCmd(Project* project, const QUuid& timelineItemId, const QList<int>& indices);
    ~DeleteClipsCmd() override;

    void undo() override;
    void redo() override;

private:
    QPointer<Project> project;
    QUuid timelineItemId;
    QList<int> indices;      // ascending, distinct; after redo the ones taken
    QList<Clip*> keptClips;  // owned while out of the timeline, in index order
    QList<QUuid> sourceIds;  // each kept clip's source id (null without one)
};
