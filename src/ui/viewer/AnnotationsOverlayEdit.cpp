// Undo, clear and the stroke clipboard of AnnotationsOverlay. Every edit is
// ignored while a stroke is being drawn: the held stroke must stay the last
// element of its record's list until its own command is pushed.
// GUI thread only.

#include "ui/viewer/AnnotationsOverlay.h"

#include "timeline/FrameBookmark.h"
#include "timeline/Timeline.h"
#include "ui/viewer/AnnotationClearCmd.h"

void AnnotationsOverlay::UndoActiveLayer()
{
    if (IsDrawing() || !activeRecord || !activeRecord->undoStack.canUndo())
        return;
    activeRecord->undoStack.undo();
    RenderActiveLayer();
}

void AnnotationsOverlay::RedoActiveLayer()
{
    if (IsDrawing() || !activeRecord || !activeRecord->undoStack.canRedo())
        return;
    activeRecord->undoStack.redo();
    RenderActiveLayer();
}

void AnnotationsOverlay::ClearLayer(AnnotationLayer layer)
{
    if (IsDrawing())
        return;
    FrameBookmark* record = layer == AnnotationLayer::Foreground   ? foregroundRecord
                            : layer == AnnotationLayer::Background ? backgroundRecord
                                                                   : nullptr;
    if (!record || record->strokes.isEmpty())
        return;
    record->undoStack.push(new AnnotationClearCmd(record));
    if (layer == AnnotationLayer::Background)
        RenderBackground(true);
    else
        RenderForeground();
}

void AnnotationsOverlay::CopyAnnotation()
{
    if (activeLayer != int(AnnotationLayer::Foreground))
        return;
    if (foregroundRecord && !foregroundRecord->strokes.isEmpty())
        clipboard = foregroundRecord->strokes;
    else
        clipboard.clear();
}

void AnnotationsOverlay::CutAnnotation()
{
    if (IsDrawing() || activeLayer != int(AnnotationLayer::Foreground) || !foregroundRecord)
        return;
    CopyAnnotation();
    if (Timeline* timeline = GetDecodingTimeline())
        emit CutAnnotationRequested(timeline, timeline->GetPlaybackFrame());
    RequestRepaint();
}

void AnnotationsOverlay::PasteAnnotation()
{
    if (IsDrawing() || activeLayer != int(AnnotationLayer::Foreground) || clipboard.isEmpty())
        return;
    if (!foregroundRecord) {
        if (Timeline* timeline = GetDecodingTimeline())
            emit InsertFrameBookmarkRequested(timeline, timeline->GetPlaybackFrame());
        if (!foregroundRecord)
            return;
    }
    // One step on the record's own stack: undo brings back what was there,
    // redo the pasted strokes; the stack's clean state follows.
    foregroundRecord->undoStack.push(new AnnotationClearCmd(foregroundRecord, clipboard));
    emit BookmarkIsAnnotationChanged(foregroundRecord->timelineFrame, !foregroundRecord->strokes.isEmpty());
    RenderForeground();
}
