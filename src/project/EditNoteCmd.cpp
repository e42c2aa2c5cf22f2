/*
 * Undo and redo are one and the same swap, so the stored pair is the new note before a redo and
 * the old one after it.
 */
#include "project/EditNoteCmd.h"

#include "project/Project.h"
#include "project/UndoCommandSupport.h"
#include "timeline/FrameBookmark.h"
#include "timeline/Timeline.h"

EditNoteCmd::EditNoteCmd(Project* project, const QUuid& timelineItemId, int frame,
                         const QString& note, int noteLabel)
    : project(project)
    , timelineItemId(timelineItemId)
    , frame(frame)
    , note(note)
    , noteLabel(noteLabel)
{
    setText(QStringLiteral("EditNote"));
}

void EditNoteCmd::Exchange()
{
    Timeline* timeline = undosupport::FindTimeline(project, timelineItemId, true);
    const FrameBookmark* record = timeline ? timeline->GetFrameBookmark(frame) : nullptr;
    if (!record)
        return;
    // Read before the set call, which replaces them in the record; the undo would otherwise have
    // nothing to restore.
    const QString currentNote = record->note;
    const int currentLabel = record->noteLabel;
    timeline->SetFrameBookmarkNote(frame, note, noteLabel);
    note = currentNote;
    noteLabel = currentLabel;
}
