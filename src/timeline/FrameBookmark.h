#pragma once

#include "timeline/AnnotationStroke.h"

#include <QList>
#include <QString>
#include <QUndoStack>

// One bookmarked frame: its Markdown note with a label, the annotation strokes
// drawn on it and the frame's own annotation undo stack.
//
// Keyed by the source frame so that it stays on its picture when clips move or
// are re-cut; the owning clip derives the timeline frame again at every layout.
// The same record serves as a timeline's background annotation layer (made
// without a frame).
//
// Allocated singly and owned by a clip (or a timeline, or whoever took it out);
// a plain delete destroys its strokes, note and undo stack. GUI thread only.
struct FrameBookmark
{
    explicit FrameBookmark(int sourceFrame = 0);
    FrameBookmark(const FrameBookmark&) = delete;
    FrameBookmark& operator=(const FrameBookmark&) = delete;

    int frame = 0;           // the source frame (the key)
    int timelineFrame = -1;  // -1 while outside the owning clip's shown range
    QString note;            // Markdown
    int noteLabel = -1;      // index of the note label, -1 none
    QList<AnnotationStroke> strokes; // in drawing order
    QUndoStack undoStack;    // no parent, no undo limit
};
