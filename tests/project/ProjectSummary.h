/*
 * Flattens a project into one string that a test can compare with a literal. Summary first writes
 * the three base folders through the recursive TreeText, then gathers the timeline items below
 * them and adds the ItemText of each, with " | " between the pieces. The order of children, clips
 * and bookmarks is kept as the model returns it, so a change of order changes the text too.
 */
#pragma once

// One line describing a project for table-driven reader tests: the tree by
// item names, then each timeline and source item that carries something,
// with its clip count, frame bookmarks by clip, background strokes, range
// bookmarks and playback frame.

#include "project/FolderItem.h"
#include "project/Project.h"
#include "project/TimelineItem.h"
#include "timeline/Clip.h"
#include "timeline/FrameBookmark.h"
#include "timeline/RangeBookmark.h"
#include "timeline/Timeline.h"

#include <QStringList>

namespace fixture {

// Recurses into subfolders, so nesting shows as nested brackets: a folder A holding an empty
// folder B and an item x gives "A(B(),x)". The brackets are written even when empty, which tells
// an empty folder from an item of the same name.
inline QString TreeText(const FolderItem* folder)
{
    QStringList children;
    for (const ProjectItem* child : folder->GetChildren()) {
        if (const auto* sub = qobject_cast<const FolderItem*>(child))
            children << TreeText(sub);
        else
            children << child->GetName();
    }
    return folder->GetName() + "(" + children.join(',') + ")";
}

// The clip count and the playback frame are written for any item, the other parts where there is
// something to show. One clip with a bookmark at 5, noted "hi" and with one stroke, gives "Edit:c1
// k0=5'hi'*1 p0". The item must have a timeline, as the pointer is used unchecked.
inline QString ItemText(const TimelineItem* item)
{
    const Timeline* timeline = item->GetTimeline();
    QStringList parts{item->GetName() + ":c" + QString::number(timeline->GetClipCount())};
    for (int i = 0; i < timeline->GetClipCount(); ++i) {
        QStringList frames;
        for (const FrameBookmark* b : timeline->GetClip(i)->GetFrameBookmarks())
            frames << QString::number(b->frame) + (b->note.isEmpty() ? "" : "'" + b->note + "'")
                          + (b->strokes.isEmpty() ? "" : "*" + QString::number(b->strokes.size()));
        // A clip without bookmarks adds no part, so the index after "k" is needed to tell which
        // clip the frames belong to.
        if (!frames.isEmpty())
            parts << "k" + QString::number(i) + "=" + frames.join('/');
    }
    const FrameBookmark* bg = timeline->GetBackgroundAnnotation();
    if (bg && !bg->strokes.isEmpty())
        parts << "bg*" + QString::number(bg->strokes.size());
    QStringList ranges;
    for (const RangeBookmark* r : timeline->GetRangeBookmarks())
        ranges << QString::number(r->startFrame) + "-" + QString::number(r->endFrame);
    if (!ranges.isEmpty())
        parts << "r=" + ranges.join('/');
    parts << "p" + QString::number(timeline->GetPlaybackFrame());
    return parts.join(' ');
}

inline QString Summary(const Project& project)
{
    QStringList lines{TreeText(project.GetProjectFolder()), TreeText(project.GetSourcesFolder()),
                      TreeText(project.GetTimelinesFolder())};
    // One list goes through all three calls, which must add to it rather than replace it for the
    // items of each base folder to appear.
    QList<TimelineItem*> items;
    for (const FolderItem* base :
         {project.GetProjectFolder(), project.GetSourcesFolder(), project.GetTimelinesFolder()})
        base->GetAllTimelineItems(items);
    for (const TimelineItem* item : std::as_const(items))
        lines << ItemText(item);
    return lines.join(" | ");
}

} // namespace fixture
