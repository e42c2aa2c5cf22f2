/*
 * Passes each interface call straight to the borrowed widget, with the bars' mouse and geometry
 * calls going to their separate Hw methods. The adapters keep no state but the pointer and do not
 * test it, so the widget must be non-null and outlive its adapter.
 */
#include "ui/viewer/InViewerAdapters.h"

#include "ui/controls/TimeControlBaseWidget.h"
#include "ui/viewer/AnnotationsOverlay.h"

void InViewerAnnotationsAdapter::Paint(QPainter* painter)
{
    overlay->Paint(painter);
}

void InViewerAnnotationsAdapter::SetImageGeometry(int width, int imageHeight, int top)
{
    overlay->SetImageGeometry(width, imageHeight, top);
}

int InViewerTimeBarAdapter::BarHeight() const
{
    return bar->height();
}

void InViewerTimeBarAdapter::SetHwYOffset(int y)
{
    bar->SetHwYOffset(y);
}

void InViewerTimeBarAdapter::SetHwGeometry(int width, QPoint origin)
{
    bar->SetHwGeometry(width, origin);
}

void InViewerTimeBarAdapter::DrawInViewer(QPainter* painter)
{
    bar->DrawInViewer(painter);
}

void InViewerTimeBarAdapter::MousePress(QMouseEvent* event)
{
    bar->HwMousePressEvent(event);
}

void InViewerTimeBarAdapter::MouseRelease(QMouseEvent* event)
{
    bar->HwMouseReleaseEvent(event);
}

void InViewerTimeBarAdapter::MouseMove(QMouseEvent* event)
{
    bar->HwMouseMoveEvent(event);
}

void InViewerTimeBarAdapter::SetHovered(bool hovered)
{
    bar->SetHovered(hovered);
}

void InViewerTimeBarAdapter::ShowContextMenu(QPoint position)
{
    bar->ShowContextMenu(position);
}

// Overrides the interface's empty default, so the renderer can hit-test the handles. The rectangle
// is in bar coordinates; OpenGLViewer shifts it by the bar's y.
QRect InViewerTimeBarAdapter::RangeStartHandleRect() const
{
    return bar->GetRangeStartHandleRect();
}

QRect InViewerTimeBarAdapter::RangeEndHandleRect() const
{
    return bar->GetRangeEndHandleRect();
}
