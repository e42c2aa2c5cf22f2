/*
 * Moves one clip back and forth between the command and a timeline, with the inserted flag
 * deciding who owns it. Redo and undo change that flag only after the timeline has accepted or
 * returned the clip, so a step that fails leaves ownership as it was and can be tried again.
 */
#include "project/InsertClipCmd.h"

#include "media/Source.h"
#include "project/Project.h"
#include "project/TimelineItem.h"
#include "project/UndoCommandSupport.h"
#include "timeline/Clip.h"
#include "timeline/Timeline.h"

InsertClipCmd::InsertClipCmd(Project* project, const QUuid& timelineItemId, Clip* clip, int index)
    : project(project)
    , timelineItemId(timelineItemId)
    , clip(clip)
    , index(index)
    , clipId(clip ? clip->GetId() : QUuid())
{
    setText(QStringLiteral("InsertClip"));
}

InsertClipCmd::~InsertClipCmd()
{
    // An inserted clip belongs to the timeline, and deleting it here would free it twice.
    if (!inserted)
        delete clip;
}

void InsertClipCmd::redo()
{
    if (inserted || !clip)
        return;
    Timeline* timeline = undosupport::FindTimeline(project, timelineItemId, true);
    if (!timeline)
        return;
    if (!sourceId.isNull()) {
        if (const TimelineItem* sourceItem = project->FindSourceItem(sourceId)) {
            Source* current = sourceItem->GetSource();
            if (current && current != clip->GetSource())
                clip->SetSource(current);
        }
    } else if (const Source* source = clip->GetSource()) {
        sourceId = source->GetId();
    }
    // A source timeline refuses the clip: the command keeps it and its index.
    const int actual = timeline->InsertClip(clip, index, true);
    if (actual < 0)
        return;
    index = actual;
    inserted = true;
}

void InsertClipCmd::undo()
{
    if (!inserted)
        return;
    Timeline* timeline = undosupport::FindTimeline(project, timelineItemId, true);
    if (!timeline)
        return;
    // The stored index names this clip unless something moved it.
    const QList<QUuid> ids = timeline->GetClipIds();
    // With index 4 stored and two clips since put in front, the id at 4 differs and the search
    // gives 6. An index past the end yields a null id instead of failing.
    const int at = ids.value(index) == clipId ? index : int(ids.indexOf(clipId));
    if (at < 0)
        return;
    Clip* taken = timeline->RemoveClip(at, true);
    if (!taken)
        return;
    clip = taken;
    index = at;
    inserted = false;
}
