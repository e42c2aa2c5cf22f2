#pragma once

#include "timeline/AnnotationStroke.h"

#include <QUndoCommand>

struct FrameBookmark;

// Records a finished stroke on its record's own undo stack. The stroke is
// already the last element of the record's list when the command is pushed,
// so the first redo (run by the push) leaves the list alone; undo moves the
// last stroke out into the command, redo moves it back.
//
// Borrows the record, whose stack owns the command. GUI thread only.
class AnnotationStrokeCmd : public QUndoCommand
{
public:
    explicit AnnotationStrokeCmd(FrameBookmark* record);
    ~AnnotationStrokeCmd() override;

    void undo() override;
    void redo() override;

private:
    FrameBookmark* record;
    AnnotationStroke stroke; // the stroke while it is undone
    bool armed = false;      // set by the first undo; until then redo does nothing
};
