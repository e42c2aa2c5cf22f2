/*
 * Moves a stroke between record and command; undo takes whichever stroke is last, so strokes added
 * later must already have been undone.
 */
#include "ui/viewer/AnnotationStrokeCmd.h"

#include "timeline/FrameBookmark.h"

AnnotationStrokeCmd::AnnotationStrokeCmd(FrameBookmark* record)
    : record(record)
{
}

AnnotationStrokeCmd::~AnnotationStrokeCmd() = default;

void AnnotationStrokeCmd::undo()
{
    if (!record || record->strokes.isEmpty())
        return;
    stroke = record->strokes.takeLast();
    armed = true;
}

void AnnotationStrokeCmd::redo()
{
    if (!record || !armed)
        return;
    record->strokes.append(stroke);
    stroke = AnnotationStroke();
}
