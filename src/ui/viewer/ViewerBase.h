#pragma once

#include "ui/controls/ViewerTypes.h"
#include "ui/viewer/ViewportOutput.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <memory>

class VideoFrame;

// The renderer-independent part of the viewer: the viewport outputs, the
// layout grid and its rectangles, the background, the wipe flag and the view
// rotation and flips. Each renderer inherits it beside its Qt widget base and
// supplies the pure virtual operations; the viewer widget keeps the renderer
// only as a ViewerBase pointer.
//
// Lives on the GUI thread with its renderer widget.
class ViewerBase
{
public:
    static constexpr int maxRows = 4;
    static constexpr int maxColumns = 4;

    ViewerBase();
    virtual ~ViewerBase();
    ViewerBase(const ViewerBase&) = delete;
    ViewerBase& operator=(const ViewerBase&) = delete;

    // Takes the frame into the viewport's output and schedules a repaint;
    // empty frames and missing images are shown as no frame.
    virtual void SetViewportFrame(int viewportIndex, std::shared_ptr<VideoFrame> frame) = 0;
    virtual void UpdateViewer() = 0;
    virtual QImage GrabViewerImage() = 0;
    virtual QImage GrabFramebuffer() = 0;
    virtual double ViewerDevicePixelRatio() const = 0;
    virtual void SetViewerFixedSize(QSize size) = 0;
    virtual QSize ViewerSize() const = 0;
    virtual void MoveViewer(QPoint position) = 0;
    virtual QPoint ViewerPosition() const = 0;
    virtual void UpdateViewportLayout() = 0;
    virtual void RefreshViewportImages() = 0;
    virtual bool AnnotationInputAllowed() const { return true; }

    int Rows() const { return rows; }
    int Columns() const { return columns; }
    int StackHeight() const { return stackHeight; }
    static int MaxRows() { return maxRows; }
    static int MaxColumns() { return maxColumns; }
    static int MaxViewportCount() { return maxRows * maxColumns; }
    int ViewportCount() const { return rows * columns * stackHeight; }

    ViewerLayoutType CurrentLayoutType() const;
    void SetLayoutGrid(int rows, int columns, int stackHeight);
    void SetLayoutByType(ViewerLayoutType type);
    void ApplyStoredLayoutType();
    void ToggleLayoutType(ViewerLayoutType type);

    ViewportOutput* ViewportOutputAt(int i) const;
    float ViewportAlpha(int i) const;
    void SetViewportAlpha(int i, float alpha);
    void SetWipeEnabled(bool enabled);
    bool WipeEnabled() const { return wipeEnabled; }
    ViewerBackgroundType BackgroundType() const { return backgroundType; }
    void SetBackgroundType(ViewerBackgroundType type);
    void SetBackgroundColor(const QColor& color);
    QColor BackgroundColor() const { return backgroundColor; }

    int Rotation() const { return rotation; }
    bool HorizontalFlipEnabled() const { return horizontalFlip; }
    bool VerticalFlipEnabled() const { return verticalFlip; }
    void RotateClockwise();
    void RotateCounterClockwise();
    void SetHorizontalFlipEnabled(bool enabled);
    void SetVerticalFlipEnabled(bool enabled);
    void ResetFlipAndRotation();

    int ImageDisplayWidth() const { return imageDisplayWidth; }
    int ImageDisplayHeight() const { return imageDisplayHeight; }
    void ViewportImageSize(int i, int* width, int* height) const;
    void ComputeViewportRects(int width, int height, int top);
    int ViewportIndexAt(QPoint p) const;
    QRect ViewportRectAt(QPoint p) const;
    QRect ViewportRect(int i) const;

    // The colour of a background type (black for an unknown one).
    static QColor BackgroundTypeColor(ViewerBackgroundType type);
    // The grid type (CurrentLayoutType's rules) of any grid.
    static ViewerLayoutType LayoutTypeOf(int rows, int columns, int stackHeight);
    // True while a loop delay holds an empty picture: the playback clock runs
    // a delay with both loopDelayEnabled and loopDelayHoldEmptyFrame on. The
    // renderers then draw the background instead of the viewport images.
    static bool LoopDelayHoldsPicture();

protected:
    // Stores a grid already clamped (rows, columns >= 1) and lays it out.
    void ApplyGrid(int newRows, int newColumns, int newStackHeight);

    QList<ViewportOutput*> viewportOutputs; // owned, MaxViewportCount once appended
    int imageDisplayWidth = 0;
    int imageDisplayHeight = 0;
    bool wipeEnabled = false;
    ViewerBackgroundType backgroundType = ViewerBackgroundType::Black;
    QColor backgroundColor = Qt::black;
    int rows = 1;
    int columns = 1;
    int stackHeight = 1;
    int rotation = 0;
    bool horizontalFlip = false;
    bool verticalFlip = false;
    ViewerLayoutType previousLayoutType = ViewerLayoutType::HSplit;
};
