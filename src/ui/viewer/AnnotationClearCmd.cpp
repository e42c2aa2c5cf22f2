/*
 * Swaps whole stroke lists by copying: redo must save the record's current list before overwriting
 * it, and with a null record both directions do nothing.
 */
#include "ui/viewer/AnnotationClearCmd.h"

#include "timeline/FrameBookmark.h"

AnnotationClearCmd::AnnotationClearCmd(FrameBookmark* record, const QList<AnnotationStroke>& replacement)
    : record(record)
    , replacement(replacement)
{
}

AnnotationClearCmd::~AnnotationClearCmd() = default;

void AnnotationClearCmd::redo()
{
    if (!record)
        return;
    strokes = record->strokes;
    record->strokes = replacement;
}

void AnnotationClearCmd::undo()
{
    if (!record)
        return;
    record->strokes = strokes;
    strokes.clear();
}
