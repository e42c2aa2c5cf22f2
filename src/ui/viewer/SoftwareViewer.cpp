/*
 * Paints frames with QPainter in two cached stages. A new frame, or a refresh, rebuilds the
 * viewport's full-size pixmap with flips, rotation and pixel aspect applied; placement then scales
 * that pixmap to the viewport's cell. A resize or layout change repeats only the second stage, and
 * painting just draws the scaled copies, so a changed flip or rotation shows only after the images
 * are refreshed.
 */
#include "ui/viewer/SoftwareViewer.h"

#include "engine/FirstPictureHold.h"
#include "ui/viewer/FramePicture.h"

#include <QPainter>
#include <QTransform>

SoftwareViewer::SoftwareViewer(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // One output per possible viewport exists from the start, so a layout change only has to
    // compute new rectangles.
    for (int i = 0; i < MaxViewportCount(); ++i)
        viewportOutputs.append(new SoftwareViewportOutput);
}

// Gives null when the output is missing or of another type; callers check for it.
SoftwareViewportOutput* SoftwareViewer::SoftwareOutputAt(int i) const
{
    return dynamic_cast<SoftwareViewportOutput*>(ViewportOutputAt(i));
}

void SoftwareViewer::SetViewportFrame(int viewportIndex, std::shared_ptr<VideoFrame> frame)
{
    SoftwareViewportOutput* output = SoftwareOutputAt(viewportIndex);
    if (!output)
        return;
    // A frame without a picture is stored as null, which makes the next call clear the viewport's
    // pixmap.
    output->frame = FramePicture::HasPicture(frame.get()) ? std::move(frame) : nullptr;
    UpdateViewportPixmap(viewportIndex);
    update();
}

void SoftwareViewer::UpdateViewer()
{
    update();
}

QImage SoftwareViewer::GrabViewerImage()
{
    QImage image(size(), QImage::Format_ARGB32);
    // A new QImage holds uninitialised pixels, so it is cleared before the widget renders into it.
    image.fill(Qt::transparent);
    render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    return image;
}

QImage SoftwareViewer::GrabFramebuffer()
{
    return GrabViewerImage();
}

double SoftwareViewer::ViewerDevicePixelRatio() const
{
    return devicePixelRatioF();
}

void SoftwareViewer::SetViewerFixedSize(QSize size)
{
    setFixedSize(size);
}

QSize SoftwareViewer::ViewerSize() const
{
    return size();
}

void SoftwareViewer::MoveViewer(QPoint position)
{
    move(position);
}

QPoint SoftwareViewer::ViewerPosition() const
{
    return pos();
}

void SoftwareViewer::UpdateViewportLayout()
{
    // The rectangles and scaled pixmaps are updated before the signal, so connected slots see the
    // new layout.
    LayoutViewports();
    emit ViewerLayoutChanged();
    update();
}

void SoftwareViewer::RefreshViewportImages()
{
    for (int i = 0; i < ViewportCount(); ++i)
        UpdateViewportPixmap(i);
    update();
}

void SoftwareViewer::SetWipeMask(const QPolygonF& polygon)
{
    // A polygon of fewer than four points leaves the path empty, which paintEvent takes as no
    // wipe.
    clipPath = QPainterPath();
    if (polygon.size() >= 4)
        clipPath.addPolygon(polygon);
    update();
}

void SoftwareViewer::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    LayoutViewports();
}

void SoftwareViewer::UpdateViewportPixmap(int i)
{
    SoftwareViewportOutput* output = SoftwareOutputAt(i);
    if (!output)
        return;
    // Without a frame the old pixmap must go, or placement would keep scaling the previous
    // picture.
    if (!output->frame) {
        output->pixmap = QPixmap();
        UpdateViewportPlacement(i);
        return;
    }
    const VideoFrame& frame = *output->frame;
    const FramePicture picture = FramePicture::Describe(frame);
    // Plane rows are padded; only the picture's own columns are copied.
    QImage image = frame.planes[0].copy(0, 0, picture.width, picture.height);

    // Mirroring happens before the rotation below. For a source turned by 90 degrees either way
    // the stored axes are swapped, so a horizontal flip has to mirror the stored picture top to
    // bottom.
    const bool turnedSource = picture.rotation == 90 || picture.rotation == -90;
    const bool mirrorLeftRight = turnedSource ? verticalFlip : horizontalFlip;
    const bool mirrorTopBottom = turnedSource ? horizontalFlip : verticalFlip;
    if (mirrorLeftRight || mirrorTopBottom)
        image = image.mirrored(mirrorLeftRight, mirrorTopBottom);

    // Adding 360 keeps the remainder from going negative: a viewer rotation of 0 with a picture
    // rotation of 90 gives 270.
    const int angle = (rotation - picture.rotation + 360) % 360;
    const float par = picture.pixelAspect;
    if (par != 1.0f || angle != 0) {
        // Rotating first and scaling second on the QTransform applies the
        // pixel-aspect stretch along the picture's own x axis.
        QTransform transform;
        transform.rotate(angle);
        if (par != 1.0f)
            transform.scale(par, 1.0);
        image = image.transformed(transform, Qt::FastTransformation);
    }
    output->pixmap = QPixmap::fromImage(image);
    UpdateViewportPlacement(i);
}

// Scales from the full-size pixmap each time, so repeated resizing does not pile up quality loss.
// The display size is shared by all viewports and holds the values of the last one that set it.
void SoftwareViewer::UpdateViewportPlacement(int i)
{
    SoftwareViewportOutput* output = SoftwareOutputAt(i);
    if (!output)
        return;
    if (!output->pixmap.isNull()) {
        const QSize cell = output->viewportRect.size();
        if (cell.isEmpty()) {
            output->scaledPixmap = QPixmap();
        } else {
            // fit already keeps the aspect; scaling to it exactly avoids a
            // second rounding that would lose a pixel of the cell.
            const QSize fit = output->pixmap.size().scaled(cell, Qt::KeepAspectRatio);
            output->scaledPixmap =
                output->pixmap.scaled(fit, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        }
        imageDisplayWidth = output->scaledPixmap.width();
        // 1920x1080 in an 800x800 cell gives 800x450 here; an empty cell gives 0x0.
        imageDisplayHeight = output->scaledPixmap.height();
    } else if (!output->scaledPixmap.isNull()) {
        // Only a viewport that loses its picture zeroes the shared size; one that was already
        // empty leaves it alone.
        output->scaledPixmap = QPixmap();
        imageDisplayWidth = 0;
        imageDisplayHeight = 0;
    }
    emit ViewportImageDisplaySizeChanged(imageDisplayWidth, imageDisplayHeight, i);
}

void SoftwareViewer::LayoutViewports()
{
    // Must come first, since placement reads the rectangles computed here.
    ComputeViewportRects(width(), height(), 0);
    for (int i = 0; i < viewportOutputs.size(); ++i)
        UpdateViewportPlacement(i);
}

void SoftwareViewer::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), backgroundColor);
    // While the picture is held back, only the background is painted.
    if (!LoopDelayHoldsPicture()) {
        painter.setRenderHint(QPainter::Antialiasing);
        // Counts down so that viewport 0 is painted last, on top of the others. Its opacity and
        // clip therefore need no reset.
        for (int i = ViewportCount() - 1; i >= 0; --i) {
            SoftwareViewportOutput* output = SoftwareOutputAt(i);
            if (!output)
                continue;
            const QRect cell = output->viewportRect;
            if (StackHeight() >= 2 && i == 0) {
                // A of the A/B stack covers B inside the wipe (everywhere
                // without one), at its own opacity.
                painter.setOpacity(output->alpha);
                if (!clipPath.isEmpty())
                    painter.setClipPath(clipPath);
                // Covers the whole cell, so that B does not show at full strength in the margins
                // around a smaller A.
                painter.fillRect(cell, backgroundColor);
            }
            if (output->scaledPixmap.isNull())
                continue;
            const int w = output->scaledPixmap.width();
            const int h = output->scaledPixmap.height();
            const int x = cell.left() + int((cell.width() - w) / 2.0f);
            const int y = int(cell.top() + (cell.height() - h) / 2.0f);
            painter.drawPixmap(x, y, output->scaledPixmap);
            // The window's flush follows this paint at once.
            firstpicturehold::Release();
        }
    }
    // Ended explicitly so that the painter has released the widget before connected slots run.
    painter.end();
    emit PaintingFinished();
}
