#pragma once

#include "ui/viewer/InViewerPainters.h"

class AnnotationsOverlay;
class TimeControlBaseWidget;

// Adapters that let the OpenGL renderer paint and feed widgets of other
// classes on its own surface: the annotation overlay and the two time bars
// (which live in a lower layer and cannot implement the interface). Each
// only forwards to the borrowed widget. GUI thread only.
class InViewerAnnotationsAdapter : public InViewerAnnotations
{
public:
    explicit InViewerAnnotationsAdapter(AnnotationsOverlay* overlay) : overlay(overlay) {}
    void Paint(QPainter* painter) override;
    void SetImageGeometry(int width, int imageHeight, int top) override;

private:
    AnnotationsOverlay* overlay;
};

class InViewerTimeBarAdapter : public InViewerTimeBar
{
public:
    explicit InViewerTimeBarAdapter(TimeControlBaseWidget* bar) : bar(bar) {}
    int BarHeight() const override;
    void SetHwYOffset(int y) override;
    void SetHwGeometry(int width, QPoint origin) override;
    void DrawInViewer(QPainter* painter) override;
    void MousePress(QMouseEvent* event) override;
    void MouseRelease(QMouseEvent* event) override;
    void MouseMove(QMouseEvent* event) override;
    void SetHovered(bool hovered) override;
    void ShowContextMenu(QPoint position) override;
    QRect RangeStartHandleRect() const override;
    QRect RangeEndHandleRect() const override;

private:
    TimeControlBaseWidget* bar;
};
