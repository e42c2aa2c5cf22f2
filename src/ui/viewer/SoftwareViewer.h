#pragma once

#include "ui/viewer/ViewerBase.h"

#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>
#include <QWidget>

// A viewport of the software renderer: the frame's picture prepared once per
// frame (flips, rotation, pixel aspect) and its copy fitted to the cell.
struct SoftwareViewportOutput : ViewportOutput
{
    QPixmap pixmap;       // full size, after flips, rotation and aspect
    QPixmap scaledPixmap; // pixmap fitted into the viewport cell
};

// The renderer used without hardware rendering: a QWidget painting the
// prepared viewport pictures with QPainter. The viewer widget zooms and pans
// it by resizing and moving it; the overlay and annotation widgets sit above
// it. Lives on the GUI thread.
class SoftwareViewer : public QWidget, public ViewerBase
{
    Q_OBJECT
public:
    explicit SoftwareViewer(QWidget* parent = nullptr);

    void SetViewportFrame(int viewportIndex, std::shared_ptr<VideoFrame> frame) override;
    void UpdateViewer() override;
    QImage GrabViewerImage() override;
    QImage GrabFramebuffer() override;
    double ViewerDevicePixelRatio() const override;
    void SetViewerFixedSize(QSize size) override;
    QSize ViewerSize() const override;
    void MoveViewer(QPoint position) override;
    QPoint ViewerPosition() const override;
    void UpdateViewportLayout() override;
    void RefreshViewportImages() override;

public slots:
    // The wipe mask of the overlay, in widget coordinates.
    void SetWipeMask(const QPolygonF& polygon);

signals:
    void ViewerLayoutChanged();
    void ViewportImageDisplaySizeChanged(float width, float height, int viewport);
    void PaintingFinished();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    SoftwareViewportOutput* SoftwareOutputAt(int i) const;
    void UpdateViewportPixmap(int i);
    void UpdateViewportPlacement(int i);
    void LayoutViewports();

    QPainterPath clipPath;
};
