/*
 * Adds a set of frame ranges as bookmarks and removes the same set on undo. The constructor
 * filters the ranges against the timeline as it is then, and both steps work from that stored
 * result.
 */
#include "project/InsertRangeBookmarksCmd.h"

#include "project/Project.h"
#include "project/UndoCommandSupport.h"
#include "timeline/Timeline.h"

InsertRangeBookmarksCmd::InsertRangeBookmarksCmd(Project* project, const QUuid& timelineItemId,
                                                 const QList<int>& starts, const QList<int>& ends)
    : project(project)
    , timelineItemId(timelineItemId)
{
    setText(QStringLiteral("InsertRangeBookmarks"));
    const Timeline* timeline = undosupport::FindTimeline(project, timelineItemId, true);
    if (!timeline || starts.size() != ends.size())
        return;
    for (qsizetype i = 0; i < starts.size(); ++i) {
        // A range already present is left out so that undo does not remove it: if 10 to 20 exists
        // and 30 to 40 is new, only 30 to 40 is stored.
        if (timeline->HasRangeBookmark(starts[i], ends[i]))
            continue;
        startFrames.append(starts[i]);
        endFrames.append(ends[i]);
    }
    // Stays false without a timeline or with lists of unequal length, and both steps then do
    // nothing.
    armed = true;
}

void InsertRangeBookmarksCmd::redo()
{
    Timeline* timeline = armed ? undosupport::FindTimeline(project, timelineItemId, true) : nullptr;
    if (!timeline)
        return;
    for (qsizetype i = 0; i < startFrames.size(); ++i)
        timeline->AddRangeBookmark(startFrames[i], endFrames[i]);
}

void InsertRangeBookmarksCmd::undo()
{
    Timeline* timeline = armed ? undosupport::FindTimeline(project, timelineItemId, true) : nullptr;
    if (!timeline)
        return;
    for (qsizetype i = 0; i < startFrames.size(); ++i)
        timeline->RemoveRangeBookmark(startFrames[i], endFrames[i]);
}
