#pragma once

#include <QColor>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QString>

// What an annotation stroke is; a stroke keeps it as an int (the number is
// what project files store, 0 to 8 accepted there).
enum class AnnotationStrokeType : int {
    Freehand = 0,  // Pencil tool
    Laser = 1,     // laser pointer trace; never stored in a record
    Eraser = 2,    // clears pixels of the strokes drawn before it in the same record
    Text = 3,      // text box (project files hold only non-empty texts)
    Line = 4,      // straight line (Pencil with Shift)
    Arrow = 5,
    Ellipse = 6,
    Rectangle = 7,
};

// One drawn mark on a frame, a plain value copied member-wise (the point list,
// path and text are implicitly shared).
//
// Coordinates of `points` and `path` are relative to the image centre in units
// of the displayed image width, x right and y down, in the orientation of the
// unrotated, unflipped image, so a stroke keeps its place on the picture
// whatever the viewer's size, zoom, pan, rotation or flip.
//
// A frame bookmark holds its strokes in drawing order; the annotation overlay
// creates and draws them, and the undo commands move them in and out of the
// record, all on the GUI thread.
struct AnnotationStroke
{
    // Text and shape strokes: the press point and the last drag point.
    // Freehand, laser and eraser strokes keep their geometry in `path` only.
    QList<QPointF> points;
    // The outline stroked with the pen; empty for text strokes.
    QPainterPath path;
    // Pen width in thousandths of the displayed image width (text point size
    // is ten times that).
    float size = 1.0f;
    // Pen colour; its alpha carries the tool opacity.
    QColor color = QColor(255, 255, 255);
    int type = int(AnnotationStrokeType::Freehand);
    // The text of a text stroke; other types ignore it.
    QString text;
};

// The stroke type a new stroke gets from the annotation tool that draws it
// (pencil 0, laser pointer 1, eraser 2, text 3, arrow 4, ellipse 5,
// rectangle 6): the pencil draws a straight line while Shift is down at the
// press; any other value draws freehand.
int AnnotationStrokeTypeForTool(int toolType, bool shiftDown);

// The outline of an arrow whose shaft runs from a to the head at b: two barbs
// of 0.022 image widths at 36 degrees to the shaft. Ends that coincide give
// barbs collapsed onto b.
QPainterPath AnnotationArrowPath(const QPointF& a, const QPointF& b);

// The outline of a shape stroke from its press point p0 and drag point p1:
// a straight line, an arrow (head at p1, or at p0 with arrowTipToBase), the
// ellipse inscribed in the rectangle from p0 to p1, or that rectangle. Other
// types (freehand, laser, eraser, text) give an empty path.
QPainterPath AnnotationShapePath(int type, const QPointF& p0, const QPointF& p1, bool arrowTipToBase);

// Rebuilds the path of a shape stroke from its two points; a stroke of
// another type, or one without two points, is left alone.
void RebuildAnnotationShapePath(AnnotationStroke& stroke, bool arrowTipToBase);
