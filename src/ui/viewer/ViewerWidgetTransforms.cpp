// ViewerWidget: view transforms (pan and zoom per timeline, flips, rotation,
// background, transparency, wipe and the eyedropper's colour sample).

#include "ui/viewer/ViewerWidget.h"

#include "app/Settings.h"
#include "timeline/Timeline.h"
#include "ui/viewer/AnnotationsOverlay.h"
#include "ui/viewer/OpenGLViewer.h"
#include "ui/viewer/SoftwareViewer.h"
#include "ui/viewer/ViewerBase.h"
#include "ui/viewer/ViewerOverlay.h"

#include <algorithm>
#include <cmath>

namespace {

// Keeps the view state of the picture and passes each change on to the renderer and to the
// overlays drawn over it. The pan and zoom setters write panInterpolation, zoomFactor and
// panZoomEnabled, and ApplyPanAndZoom then clamps them, places the image and copies them to the
// primary timeline. It has one path for the OpenGL viewer and one for the software viewer, chosen
// by whether glViewer is set. Rotation, background and alpha are read back from the renderer
// rather than kept here.
constexpr float minZoom = 1.0f;
constexpr float maxZoom = 4.0f;
constexpr float zoomStep = 0.1f;
constexpr float panStep = 0.1f;

} // namespace

// With update false the values are only stored: neither the display nor the timeline gets them
// until ApplyPanAndZoom runs. The zoom may be out of range here, because the apply clamps it.
void ViewerWidget::SetPanAndZoom(QPointF pan, float zoom, bool enable, bool update)
{
    panInterpolation = pan;
    zoomFactor = zoom;
    panZoomEnabled = enable;
    if (update)
        ApplyPanAndZoom();
}

void ViewerWidget::SetPanAndZoom(QPointF pan, float zoom, bool enable)
{
    SetPanAndZoom(pan, zoom, enable, true);
}

void ViewerWidget::ResetPanAndZoom(bool update)
{
    SetPanAndZoom(QPointF(0.0, 0.0), 1.0f, false, update);
}

void ViewerWidget::ResetPanAndZoom()
{
    ResetPanAndZoom(true);
}

// One zoom step: from the unzoomed state the first step goes to 1.1 or 0.9
// (clamped to 1.0 by the apply).
void ViewerWidget::ZoomStep(bool in)
{
    // The step itself may leave the range: zooming in from 3.95 gives 4.05, which the apply cuts
    // to 4.0.
    if (panZoomEnabled) {
        zoomFactor = in ? zoomFactor + zoomStep : zoomFactor - zoomStep;
    } else {
        // A pan may still be stored from before pan and zoom was switched off, so the first step
        // starts centred.
        panInterpolation = QPointF(0.0, 0.0);
        zoomFactor = in ? 1.0f + zoomStep : 1.0f - zoomStep;
    }
    panZoomEnabled = true;
    ApplyPanAndZoom();
}

void ViewerWidget::ZoomIn()
{
    ZoomStep(true);
}

void ViewerWidget::ZoomOut()
{
    ZoomStep(false);
}

// Steps are fractions of the slack, not pixels: with 200 pixels of slack, 0.1 moves the image by
// 20. In the software viewer a smaller y moves it up.
void ViewerWidget::PanInDirection(int direction)
{
    float x = float(panInterpolation.x());
    float y = float(panInterpolation.y());
    switch (direction) {
    case 1: y -= panStep; break;
    case 2: y += panStep; break;
    case 3: x -= panStep; break;
    case 4: x += panStep; break;
    // Any other direction returns before pan and zoom gets enabled.
    default: return;
    }
    panInterpolation = QPointF(x, y);
    panZoomEnabled = true;
    ApplyPanAndZoom();
}

// Brings renderer, overlays and timeline in line with the pan and zoom members. Pan is normalised:
// -1 and 1 push the image to its two ends, 0 centres it, so a stored pan survives a change of
// window size.
void ViewerWidget::ApplyPanAndZoom()
{
    zoomFactor = std::clamp(zoomFactor, minZoom, maxZoom);
    // zoomFactor keeps its value while pan and zoom is off; the overlays are told 1.0 meanwhile.
    const float effectiveZoom = panZoomEnabled ? zoomFactor : 1.0f;
    viewerOverlay->SetZoom(effectiveZoom);
    annotationsOverlay->SetZoom(effectiveZoom);

    const int W = width();
    const int H = height();
    const QSize S = glViewer ? renderer->ViewerSize() : QSize(W, H);
    const int zw = int(std::lround(double(zoomFactor) * S.width()));
    const int zh = int(std::lround(double(zoomFactor) * S.height()));
    // Slack is how far the zoomed image can move each way from the centre: 800 pixels at zoom 1.5
    // become 1200, which leaves 200 on either side.
    const float slackX = float(zw - S.width()) * 0.5f;
    const float slackY = float(zh - S.height()) * 0.5f;

    if (zoomFactor != 1.0f) {
        // panDelta is in pixels and is divided by the slack to become normalised. The test avoids
        // a division by zero when the viewer has no size. panDelta is not cleared here, so a value
        // still set at the next apply is added again.
        if (slackX != 0.0f && slackY != 0.0f)
            panInterpolation += QPointF(panDelta.x() / slackX, panDelta.y() / slackY);
        panInterpolation.setX(std::clamp(panInterpolation.x(), -1.0, 1.0));
        panInterpolation.setY(std::clamp(panInterpolation.y(), -1.0, 1.0));
    }
    const float panX = float(panInterpolation.x());
    const float panY = float(panInterpolation.y());

    if (!glViewer) {
        if (!panZoomEnabled) {
            viewerOffset = QPoint(0, 0);
            renderer->SetViewerFixedSize(QSize(W, H));
            renderer->MoveViewer(QPoint(0, 0));
            viewerOverlay->SetPanOffsets(QPoint(0, 0), QPoint(0, 0));
            annotationsOverlay->SetPan(QPoint(0, 0));
        } else {
            const QPoint offset(int(panX * slackX), int(panY * slackY));
            // For width 800, zoom 1.5 and pan 0.5 this gives 400 - 600 + 100 = -100. Pan 1 gives 0
            // and pan -1 gives -400, so an edge of the image never moves inside the widget.
            viewerOffset = QPoint(S.width() / 2 - zw / 2 + offset.x(), S.height() / 2 - zh / 2 + offset.y());
            renderer->SetViewerFixedSize(QSize(zw, zh));
            renderer->MoveViewer(viewerOffset);
            viewerOverlay->SetPanOffsets(viewerOffset, offset);
            annotationsOverlay->SetPan(offset);
        }
    } else if (!panZoomEnabled) {
        viewerOffset = QPoint(0, 0);
        glViewer->SetPanAndZoom(QPointF(0.0, 0.0), 1.0f);
        viewerOverlay->SetVerticalPan(0.0f);
        annotationsOverlay->SetVerticalPan(0.0f);
        viewerOverlay->SetPanOffsets(QPoint(0, 0), QPoint(0, 0));
        annotationsOverlay->SetPan(QPoint(0, 0));
    } else {
        // The vertical pan shown keeps the image off the bars drawn inside.
        const float h = float(H) * 0.5f;
        const float top = float(glViewer->TopTimeControlsHeight());
        // TimeControlsHeight counts the top bar too, so the rest is the bottom bar.
        const float bottom = float(glViewer->TimeControlsHeight()) - top;
        // Only this copy is limited; panInterpolation keeps the full value, which is also what the
        // timeline stores. With H 600 and a bottom bar of 60, the lower limit is -(300 - 60) / 300
        // = -0.8.
        float panYv = panY;
        if (h > 0.0f) {
            if (panY > (h - top) / h)
                panYv = (h - top) / h;
            else if (panY < -(h - bottom) / h)
                panYv = -(h - bottom) / h;
        }
        // t shifts the annotations for the bars and grows with the zoom. At zoom 2 with no top
        // bar, a bottom bar of 60 and panYv 0, s is 0.5 and t is -30. viewerOffset below leaves t
        // out.
        const float m = zoomFactor - 1.0f;
        const float s = (panYv + 1.0f) * 0.5f;
        const float t = float(m * top * s) - float(m * bottom * s) + float(m * bottom * panYv);
        const QPoint offset(int(panX * slackX), int(slackY * panYv + t));
        viewerOffset = QPoint(S.width() / 2 - zw / 2 + int(panX * slackX),
                              S.height() / 2 - zh / 2 + int(panYv * slackY));
        glViewer->SetPanAndZoom(QPointF(panX, panYv), zoomFactor);
        viewerOverlay->SetVerticalPan(panYv);
        annotationsOverlay->SetVerticalPan(panYv);
        viewerOverlay->SetPanOffsets(viewerOffset, offset);
        annotationsOverlay->SetPan(offset);
    }

    // Read after the branches above, so that the overlay follows the new size and position of the
    // viewer.
    annotationsOverlay->setGeometry(renderer->ViewportRect(0));
    if (glViewer)
        annotationsOverlay->RecenterImage();
    if (primaryTimeline)
        primaryTimeline->SetPanZoom(panZoomEnabled, panInterpolation.x(), panInterpolation.y(), zoomFactor);
}

// ---- flips, rotation, background ----------------------------------------------------

void ViewerWidget::SetHorizontalFlipEnabled(bool enable)
{
    renderer->SetHorizontalFlipEnabled(enable);
    annotationsOverlay->SetHorizontalFlipEnabled(enable);
}

void ViewerWidget::SetVerticalFlipEnabled(bool enable)
{
    renderer->SetVerticalFlipEnabled(enable);
    annotationsOverlay->SetVerticalFlipEnabled(enable);
}

void ViewerWidget::RotateClockwise()
{
    renderer->RotateClockwise();
    // Taken from the renderer after the turn, so the annotations cannot drift from the picture.
    annotationsOverlay->SetRotation(renderer->Rotation());
}

void ViewerWidget::RotateCounterClockwise()
{
    renderer->RotateCounterClockwise();
    annotationsOverlay->SetRotation(renderer->Rotation());
}

void ViewerWidget::ResetFlipAndRotate()
{
    renderer->ResetFlipAndRotation();
    annotationsOverlay->SetRotation(renderer->Rotation());
    annotationsOverlay->SetHorizontalFlipEnabled(false);
    annotationsOverlay->SetVerticalFlipEnabled(false);
}

void ViewerWidget::CycleViewerBackground()
{
    const int current = int(renderer->BackgroundType());
    // Runs through the values 0, 1, 2, 3 and back to 0.
    const int next = current < 3 ? current + 1 : 0;
    renderer->SetBackgroundType(ViewerBackgroundType(next));
    emit ViewerBackgroundChanged(renderer->BackgroundType());
}

void ViewerWidget::SetViewerBackground(ViewerBackgroundType backgroundType)
{
    if (backgroundType == renderer->BackgroundType())
        return;
    renderer->SetBackgroundType(backgroundType);
    emit ViewerBackgroundChanged(renderer->BackgroundType());
}

// ---- transparency -------------------------------------------------------------------

// The five levels; going opaque remembers the viewport's alpha before the
// change, but only a translucent one (remembering 1.0 would leave the toggle
// nothing to return to).
float ViewerWidget::QuantiseAlpha(float alpha, int viewportIndex)
{
    // Just 0 or less becomes fully transparent; 0.01 already gives 0.25. Each limit belongs to the
    // level above it, so 0.375 gives 0.5.
    if (alpha <= 0.0f)
        return 0.0f;
    if (alpha < 0.375f)
        return 0.25f;
    if (alpha < 0.675f)
        return 0.5f;
    if (alpha < 1.0f)
        return 0.75f;
    const float previous = renderer->ViewportAlpha(viewportIndex);
    if (previous < 1.0f)
        settings::lastViewerAlpha = previous;
    return 1.0f;
}

void ViewerWidget::SetImageAlpha(int viewportIndex, float alpha)
{
    // Must come before SetViewportAlpha, as QuantiseAlpha reads the alpha still in force.
    const float quantised = QuantiseAlpha(alpha, viewportIndex);
    renderer->SetViewportAlpha(viewportIndex, quantised);
    emit ViewerTransparencyChanged(quantised);
}

void ViewerWidget::ToggleTransparency()
{
    // Works on viewport 0 alone. From 0.5 the target is 1.0 and QuantiseAlpha remembers 0.5, which
    // the next toggle brings back.
    const float target = renderer->ViewportAlpha(0) == 1.0f ? settings::lastViewerAlpha : 1.0f;
    const float quantised = QuantiseAlpha(target, 0);
    renderer->SetViewportAlpha(0, quantised);
    emit ViewerTransparencyChanged(quantised);
}

// ---- wipe and eyedropper ------------------------------------------------------------

void ViewerWidget::SetWipeEnabled(bool enable)
{
    // Layouts from HSplit upwards refuse the wipe without a signal, but switching it off works in
    // any layout. The test relies on the order of the enum.
    if (enable && int(CurrentLayoutType()) >= int(ViewerLayoutType::HSplit))
        return;
    wipeEnabled = enable;
    renderer->SetWipeEnabled(enable);
    viewerOverlay->SetWipeEnabled(enable);
    UpdateCursor();
    emit ViewerWipeStateChanged(enable);
}

void ViewerWidget::ResetWipePositionAndRotation()
{
    viewerOverlay->ResetWipe();
}

void ViewerWidget::UpdateEyeDropperColor(QPoint point)
{
    if (glViewer) {
        QImage image = renderer->GrabFramebuffer();
        const double ratio = renderer->ViewerDevicePixelRatio();
        // The framebuffer is in device pixels and the point is not: at ratio 2, 1600x1200 is
        // reduced to 800x600 first. The fast transformation picks pixels without blending, so the
        // sample is a colour really shown.
        if (ratio > 1.0)
            image = image.scaled(int(image.width() / ratio), int(image.height() / ratio),
                                 Qt::IgnoreAspectRatio, Qt::FastTransformation);
        // A point outside the image leaves the previous colour in place.
        if (!image.isNull() && image.rect().contains(point))
            viewerOverlay->SetEyeDropperColor(image.pixelColor(point));
        return;
    }
    const QImage image = grab(QRect(point, QSize(1, 1))).toImage();
    if (!image.isNull() && image.width() > 0 && image.height() > 0)
        viewerOverlay->SetEyeDropperColor(image.pixelColor(0, 0));
}
