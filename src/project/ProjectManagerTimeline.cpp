// The project manager's edits of one timeline: clips, playback range, audio
// override and track, frame-offset override, frame and range bookmarks,
// notes and annotations. Callers hold a Timeline*; each edit names the item
// owning it by id, so undo and redo keep working after the timeline object
// was re-created. Frames are timeline frames throughout.

#include "project/ProjectManager.h"

#include "engine/AvManager.h"
#include "project/DeleteClipCmd.h"
#include "project/EditNoteCmd.h"
#include "project/InsertClipCmd.h"
#include "project/InsertFrameBookmarkCmd.h"
#include "project/InsertRangeBookmarksCmd.h"
#include "project/Project.h"
#include "project/RemoveFrameBookmarkCmd.h"
#include "project/SetAudioOverrideCmd.h"
#include "project/SetAudioTrackCmd.h"
#include "project/SetClipOrderCmd.h"
#include "project/SetPlaybackRangeByFrameCmd.h"
#include "project/SetTcFrameOffsetOverrideCmd.h"
#include "project/TimelineItem.h"
#include "project/ToggleRangeBookmarkCmd.h"
#include "timeline/Clip.h"
#include "timeline/FrameBookmark.h"
#include "timeline/RangeBookmark.h"
#include "timeline/Timeline.h"

#include <algorithm>
#include <functional>
#include <utility>

namespace {

// The timeline frames of the records that pass the test; records outside
// their clip's shown range (timeline frame -1) never count.
template <typename Test> QList<int> BookmarkFrames(const Timeline* timeline, Test test)
{
    // Returns frame numbers instead of record pointers, so callers can go on to delete bookmarks
    // while they walk the result. A caller that loops over the timeline's own list would have it
    // change underneath.
    QList<int> frames;
    for (const FrameBookmark* bookmark : timeline->GetFrameBookmarks())
        if (bookmark && bookmark->timelineFrame >= 0 && test(*bookmark))
            frames.append(bookmark->timelineFrame);
    return frames;
}

// A range's end before its start is taken in order, as the timeline takes
// it, so the command's stored pairs are the ranges it really sets.
void OrderRange(int& start, int& end)
{
    // Start 20 with end 5 becomes 5 to 20. A negative end is no frame to sort by, so 20 with -1
    // stays as it is and reaches the command unchanged.
    if (end >= 0 && end < start)
        std::swap(start, end);
}

} // namespace

// Finds the project item behind a raw timeline pointer. The result is null for a null timeline,
// without a project, or when the project finds no item for the timeline.
TimelineItem* ProjectManager::ItemOwning(const Timeline* timeline) const
{
    return timeline && project ? project->FindItemByTimeline(timeline) : nullptr;
}

// Gives the edits below their one entry test: a null id means there is nothing to edit. Since a
// null timeline also gives a null id, a caller that has checked the id may use the timeline
// without a further test.
QUuid ProjectManager::ItemIdOf(const Timeline* timeline) const
{
    const TimelineItem* item = ItemOwning(timeline);
    return item ? item->GetId() : QUuid();
}

// ---- clips and timeline settings ----------------------------------------------------

void ProjectManager::InsertClips(Timeline* timeline, const QList<QUuid>& sourceIds, int index)
{
    if (!timeline || timeline->IsSourceTimeline())
        return; // clips never go into a source
    // The clips are gathered before the macro opens, so a selection without a usable source leaves
    // no empty undo step. Ids that name no source item, or a source that has no clip yet, are
    // skipped.
    QList<const Clip*> clips;
    for (const QUuid& id : sourceIds) {
        const TimelineItem* item = FindTimelineItem(id);
        if (item && item->IsSource() && item->GetTimeline())
            if (const Clip* clip = item->GetTimeline()->GetSourceClip())
                clips.append(clip);
    }
    if (clips.isEmpty())
        return;
    // Each clip goes to the same index: reversed, they end in the given order.
    if (index >= 0)
        std::reverse(clips.begin(), clips.end());
    // Inserting A, B and C at index 2 pushes C, then B, then A, each at 2, and the later ones
    // shift the earlier ones back to give A, B, C. With a negative index the list keeps its given
    // order.
    BeginUndoMacro(QStringLiteral("InsertClips"));
    for (const Clip* clip : std::as_const(clips))
        InsertClip(timeline, clip, index);
    EndUndoMacro();
}

// Takes the clip only as a pattern: a copy goes into the timeline, so the source's own clip stays
// where it is and can be inserted many times. Source timelines are refused here too, because this
// method can be called without InsertClips.
void ProjectManager::InsertClip(Timeline* timeline, const Clip* sourceClip, int index)
{
    if (!timeline || timeline->IsSourceTimeline() || !sourceClip)
        return;
    const QUuid id = ItemIdOf(timeline);
    if (id.isNull())
        return;
    // The command owns the copy until its redo hands it to the timeline.
    PushUndoCommand(
        new InsertClipCmd(project, id, Clip::CreateCopy(sourceClip, nullptr, false), index));
}

// Pushes a single step. Inside DeleteClips it becomes part of that macro, and on its own it is an
// undo step by itself. The index is passed on as given and refers to the clip order at the moment
// of the push.
void ProjectManager::DeleteClip(Timeline* timeline, int index)
{
    const QUuid id = ItemIdOf(timeline);
    if (!id.isNull())
        PushUndoCommand(new DeleteClipCmd(project, id, index));
}

void ProjectManager::DeleteClips(Timeline* timeline, QList<int> indices)
{
    if (!timeline || indices.isEmpty())
        return;
    // Highest first, so the indices still to delete stay valid; an index
    // named twice is deleted once (a second delete would take its neighbour).
    std::sort(indices.begin(), indices.end(), std::greater<int>());
    // std::unique drops only neighbouring equals, so it depends on the sort before it. Indices 1,
    // 3, 3 become 3, 3, 1 and then 3, 1; deleting 3 first leaves clip 1 at its place.
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    BeginUndoMacro(QStringLiteral("DeleteClips"));
    for (int index : std::as_const(indices))
        DeleteClip(timeline, index);
    EndUndoMacro();
}

void ProjectManager::SetClipOrder(Timeline* timeline, const QList<QUuid>& clipIds)
{
    const QUuid id = ItemIdOf(timeline);
    if (!id.isNull())
        PushUndoCommand(new SetClipOrderCmd(project, id, clipIds));
}

// A null override id takes the override away; ClearAudioOverridesUsing relies on this before a
// timeline or source is deleted.
void ProjectManager::SetAudioOverride(Timeline* timeline, const QUuid& overrideTimelineId)
{
    const QUuid id = ItemIdOf(timeline);
    if (!id.isNull())
        PushUndoCommand(new SetAudioOverrideCmd(project, id, overrideTimelineId));
}

void ProjectManager::SetAudioTrack(Timeline* timeline, int audioStreamIndex)
{
    // The reverse of the clip edits: the audio stream is chosen on a source's own timeline, and a
    // call for any other timeline does nothing.
    if (!timeline || !timeline->IsSourceTimeline())
        return;
    const QUuid id = ItemIdOf(timeline);
    if (!id.isNull())
        PushUndoCommand(new SetAudioTrackCmd(project, id, audioStreamIndex));
}

void ProjectManager::SetPlaybackRange(Timeline* timeline, int startFrame, int endFrame,
                                      int previousStartFrame, int previousEndFrame)
{
    const QUuid id = ItemIdOf(timeline);
    if (id.isNull())
        return;
    // Both pairs are ordered before the command is built, since it stores them for undo and redo.
    // The previous pair is touched only when both of its frames are real ones; a negative value
    // there is passed on as the caller gave it.
    OrderRange(startFrame, endFrame);
    if (previousStartFrame >= 0 && previousEndFrame >= 0)
        OrderRange(previousStartFrame, previousEndFrame);
    PushUndoCommand(new SetPlaybackRangeByFrameCmd(project, id, startFrame, endFrame,
                                                   previousStartFrame, previousEndFrame));
}

// Offset and switch travel in one command, so a single undo brings back both together.
void ProjectManager::SetTcFrameOffsetOverride(Timeline* timeline, int offset, bool enabled)
{
    const QUuid id = ItemIdOf(timeline);
    if (!id.isNull())
        PushUndoCommand(new SetTcFrameOffsetOverrideCmd(project, id, offset, enabled));
}

// ---- bookmarks ----------------------------------------------------------------------

void ProjectManager::InsertFrameBookmark(Timeline* timeline, int frame)
{
    const QUuid id = ItemIdOf(timeline);
    if (!id.isNull())
        PushUndoCommand(new InsertFrameBookmarkCmd(project, id, frame));
}

void ProjectManager::InsertFrameBookmarks(Timeline* timeline, const QList<int>& frames)
{
    // Tested before the macro opens, so a timeline outside the project adds no empty undo step.
    // The single inserts below look up the id again for themselves.
    if (ItemIdOf(timeline).isNull())
        return;
    BeginUndoMacro(QStringLiteral("InsertFrameBookmarks"));
    for (int frame : frames)
        InsertFrameBookmark(timeline, frame);
    EndUndoMacro();
}

void ProjectManager::RemoveFrameBookmark(Timeline* timeline, int frame)
{
    const QUuid id = ItemIdOf(timeline);
    if (!id.isNull())
        PushUndoCommand(new RemoveFrameBookmarkCmd(project, id, frame));
}

// The choice is made once, from the bookmarks as they are now, and pushed as a plain insert or
// remove. Redo therefore repeats that same action and does not decide again.
void ProjectManager::ToggleFrameBookmark(Timeline* timeline, int frame)
{
    if (!timeline)
        return;
    if (timeline->GetFrameBookmark(frame))
        RemoveFrameBookmark(timeline, frame);
    else
        InsertFrameBookmark(timeline, frame);
}

// Both lists go into one command, so all the ranges form a single undo step without a macro around
// them.
void ProjectManager::InsertRangeBookmarks(Timeline* timeline, const QList<int>& startFrames,
                                          const QList<int>& endFrames)
{
    const QUuid id = ItemIdOf(timeline);
    if (!id.isNull())
        PushUndoCommand(new InsertRangeBookmarksCmd(project, id, startFrames, endFrames));
}

// The one command covers adding and removing. RemoveBookmarks uses it to remove, which works only
// with the exact start and end of a range that exists.
void ProjectManager::ToggleRangeBookmark(Timeline* timeline, int startFrame, int endFrame)
{
    const QUuid id = ItemIdOf(timeline);
    if (!id.isNull())
        PushUndoCommand(new ToggleRangeBookmarkCmd(project, id, startFrame, endFrame));
}

void ProjectManager::RemoveBookmarks(Timeline* timeline, bool frameBookmarks, bool rangeBookmarks,
                                     bool inRange, const QString& undoCmdName)
{
    if (ItemIdOf(timeline).isNull())
        return;
    QList<int> frames;
    if (frameBookmarks) {
        // Both ends count. With a playback range of 10 to 20, bookmarks at 10 and 20 are removed
        // and one at 21 stays. Without inRange the span runs from frame 0 to the timeline's end
        // frame.
        const int first = inRange ? timeline->GetPlaybackRangeStartFrame() : 0;
        const int last = inRange ? timeline->GetPlaybackRangeEndFrame() : timeline->GetEndFrame();
        frames = BookmarkFrames(timeline, [&](const FrameBookmark& b) {
            return b.timelineFrame >= first && b.timelineFrame <= last;
        });
    }
    // The ranges are copied out as number pairs for the same reason as the frames: each toggle
    // below changes the list that this loop reads.
    QList<std::pair<int, int>> ranges;
    if (rangeBookmarks)
        for (const RangeBookmark* range : timeline->GetRangeBookmarks())
            if (range)
                ranges.append({range->startFrame, range->endFrame});
    // The last exit before the batch and the macro open. From here on no path may return early, as
    // both have to be closed again, the macro first and then the batch.
    if (frames.isEmpty() && ranges.isEmpty())
        return;
    // One notice for the whole removal.
    Timeline::BeginBookmarkBatch();
    BeginUndoMacro(undoCmdName);
    for (int frame : std::as_const(frames))
        RemoveFrameBookmark(timeline, frame);
    // Toggling an existing range removes it.
    for (const auto& [start, end] : std::as_const(ranges))
        ToggleRangeBookmark(timeline, start, end);
    EndUndoMacro();
    Timeline::EndBookmarkBatch();
}

void ProjectManager::RemoveEmptyBookmarks(Timeline* timeline)
{
    if (ItemIdOf(timeline).isNull())
        return;
    // Empty means neither strokes nor a note. A bookmark with either of them holds the user's work
    // and stays.
    const QList<int> frames = BookmarkFrames(
        timeline, [](const FrameBookmark& b) { return b.strokes.isEmpty() && b.note.isEmpty(); });
    if (frames.isEmpty())
        return;
    Timeline::BeginBookmarkBatch();
    BeginUndoMacro(QStringLiteral("RemoveEmptyBookmarks"));
    for (int frame : frames)
        RemoveFrameBookmark(timeline, frame);
    EndUndoMacro();
    Timeline::EndBookmarkBatch();
}

// ---- notes and annotations ------------------------------------------------------------

void ProjectManager::EditNote(Timeline* timeline, int frame, const QString& note, int label)
{
    const QUuid id = ItemIdOf(timeline);
    if (note.isEmpty() || id.isNull())
        return; // deleting a note goes through DeleteNote
    // The macro joins the bookmark and its note, so undoing a note on a frame that had no bookmark
    // takes both away in one step.
    BeginUndoMacro(QStringLiteral("EditNote"));
    // The bookmark has to exist before the note command is pushed, because the note is kept in the
    // bookmark's record.
    if (!timeline->GetFrameBookmark(frame))
        InsertFrameBookmark(timeline, frame);
    PushUndoCommand(new EditNoteCmd(project, id, frame, note, label));
    EndUndoMacro();
}

void ProjectManager::DeleteNote(Timeline* timeline, int frame)
{
    const QUuid id = ItemIdOf(timeline);
    // The timeline is read only when the id is valid, which also proves that the pointer is not
    // null. A missing bookmark or an empty note ends the call before a macro is opened.
    const FrameBookmark* bookmark = id.isNull() ? nullptr : timeline->GetFrameBookmark(frame);
    if (!bookmark || bookmark->note.isEmpty())
        return;
    BeginUndoMacro(QStringLiteral("DeleteNote"));
    // An annotated frame keeps its bookmark and strokes; a frame with only a
    // note loses the bookmark.
    if (!bookmark->strokes.isEmpty())
        PushUndoCommand(new EditNoteCmd(project, id, frame, QString(), -1));
    else
        RemoveFrameBookmark(timeline, frame);
    EndUndoMacro();
}

void ProjectManager::DeleteAllNotes(Timeline* timeline)
{
    if (ItemIdOf(timeline).isNull())
        return;
    // The frames are fixed before the first deletion. DeleteNote then decides frame by frame
    // whether the bookmark stays, and its own macro nests inside the one opened here, so the user
    // sees one undo step.
    const QList<int> frames =
        BookmarkFrames(timeline, [](const FrameBookmark& b) { return !b.note.isEmpty(); });
    if (frames.isEmpty())
        return;
    Timeline::BeginBookmarkBatch();
    BeginUndoMacro(QStringLiteral("DeleteAllNotes"));
    for (int frame : frames)
        DeleteNote(timeline, frame);
    EndUndoMacro();
    Timeline::EndBookmarkBatch();
}

void ProjectManager::ImportNotes(Timeline* timeline, const QMap<int, QString>& notes,
                                 bool overwrite)
{
    if (ItemIdOf(timeline).isNull())
        return;
    // One notice for the whole import.
    Timeline::BeginBookmarkBatch();
    BeginUndoMacro(QStringLiteral("ImportNotes"));
    // QMap runs in rising key order, so the notes go in by frame. With notes for 10, 20 and 30, a
    // note already at 20 and overwrite off, frame 10 is imported while 20 and 30 are not. The loop
    // is left with a break, not a return, so the macro and the batch are still closed.
    for (auto it = notes.cbegin(); it != notes.cend(); ++it) {
        const FrameBookmark* existing = timeline->GetFrameBookmark(it.key());
        if (!overwrite && existing && !existing->note.isEmpty())
            break; // the entries before this one stay imported
        if (it.value().isEmpty())
            InsertFrameBookmark(timeline, it.key()); // a bookmark without a note
        // EditNote returns at once for an empty text, so an entry without text gets no further
        // than the bookmark made above.
        EditNote(timeline, it.key(), it.value(), -1);
    }
    EndUndoMacro();
    Timeline::EndBookmarkBatch();
}

void ProjectManager::CutAnnotation(Timeline* timeline, int frame)
{
    const FrameBookmark* bookmark = timeline ? timeline->GetFrameBookmark(frame) : nullptr;
    if (!bookmark || ItemIdOf(timeline).isNull())
        return;
    // Note and label are copied before the removal, since the record they are read from may be
    // gone after it.
    const QString note = bookmark->note;
    const int label = bookmark->noteLabel;
    BeginUndoMacro(QStringLiteral("CutAnnotation"));
    RemoveFrameBookmark(timeline, frame);
    // The note comes back on a new bookmark without strokes.
    if (!note.isEmpty())
        EditNote(timeline, frame, note, label);
    EndUndoMacro();
}

// Works on the engine's primary timeline instead of one passed in. Each annotated frame goes
// through CutAnnotation, so notes on those frames survive while the strokes go.
void ProjectManager::RemoveAnnotations()
{
    Timeline* primary = engine->GetPrimaryTimeline();
    if (!primary)
        return;
    const QList<int> frames =
        BookmarkFrames(primary, [](const FrameBookmark& b) { return !b.strokes.isEmpty(); });
    if (frames.isEmpty())
        return;
    BeginUndoMacro(QStringLiteral("RemoveAnnotations"));
    for (int frame : frames)
        CutAnnotation(primary, frame);
    EndUndoMacro();
}
