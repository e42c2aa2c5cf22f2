#pragma once

#include "timeline/AnnotationStroke.h"

#include <QList>
#include <QUndoCommand>

struct FrameBookmark;

// Replaces a record's whole stroke list: with nothing for a clear, with the
// pasted strokes for a paste. Redo keeps the record's strokes in the command
// and puts the replacement in place; undo gives the kept strokes back, so
// undo and redo may alternate any number of times.
//
// Borrows the record, whose stack owns the command. GUI thread only.
class AnnotationClearCmd : public QUndoCommand
{
public:
    explicit AnnotationClearCmd(FrameBookmark* record, const QList<AnnotationStroke>& replacement = {});
    ~AnnotationClearCmd() override;

    void undo() override;
    void redo() override;

private:
    FrameBookmark* record;
    QList<AnnotationStroke> strokes;     // the replaced strokes while the change is in effect
    QList<AnnotationStroke> replacement; // what the record holds while it is in effect
};
