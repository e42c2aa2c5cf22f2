#pragma once

#include <QPoint>
#include <QRect>

class QMouseEvent;
class QPainter;

// What the OpenGL renderer draws on its own surface after the viewport
// images, with one QPainter: the annotation layer, the composition overlay
// and the two time bars. With hardware rendering these widgets stay hidden
// and paint into the renderer instead.
//
// The viewer overlay (ViewerOverlay) and the annotation overlay implement
// their interface themselves; the time bars live in a lower layer, so the
// viewer widget hands the renderer an adapter per bar. Any of the four may be absent (null): the
// renderer then skips that step. The owner also routes each painter's repaint
// requests to the renderer's UpdateViewer. All on the GUI thread.

// The annotation layer (AnnotationsOverlay).
class InViewerAnnotations
{
public:
    virtual ~InViewerAnnotations() = default;
    virtual void Paint(QPainter* painter) = 0;
    // The image area: widget width, height of the area, and its top.
    virtual void SetImageGeometry(int width, int imageHeight, int top) = 0;
};

// The composition overlay and heads-up display (ViewerOverlay).
class InViewerOverlay
{
public:
    virtual ~InViewerOverlay() = default;
    virtual void Paint(QPainter* painter) = 0;
    // Widget width and height, the image area's height and its top.
    virtual void SetImageDisplayGeometry(int width, int height, int availableHeight, int top) = 0;
};

// A time bar drawn inside the viewer (the global or the range bar). Whether
// it shows and where (top or bottom) are the settings
// globalTimeControlVisible / rangeTimeControlVisible and
// globalTimeControlPositionTop / rangeTimeControlPositionTop.
class InViewerTimeBar
{
public:
    virtual ~InViewerTimeBar() = default;
    virtual int BarHeight() const = 0;
    // Where the bar sits in the viewer: its y offset, and its width with the
    // origin of the viewer's parent inside its own parent (for pop-ups).
    virtual void SetHwYOffset(int y) = 0;
    virtual void SetHwGeometry(int width, QPoint origin) = 0;
    // Draws the bar at the painter's origin.
    virtual void DrawInViewer(QPainter* painter) = 0;
    // Input forwarded by the viewer widget (positions in viewer coordinates;
    // the bar subtracts its own y offset).
    virtual void MousePress(QMouseEvent* event) = 0;
    virtual void MouseRelease(QMouseEvent* event) = 0;
    virtual void MouseMove(QMouseEvent* event) = 0;
    virtual void SetHovered(bool hovered) = 0;
    virtual void ShowContextMenu(QPoint position) = 0;
    // The range bar's handles, in bar coordinates; empty for the global bar.
    virtual QRect RangeStartHandleRect() const { return QRect(); }
    virtual QRect RangeEndHandleRect() const { return QRect(); }
};
