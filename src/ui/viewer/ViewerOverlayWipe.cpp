// The A/B wipe: its position (kept as a fraction of the image area across
// geometry changes), angle, snapping, mask and hit tests.
#include "ui/viewer/ViewerOverlay.h"

#include "app/Settings.h"

#include <QResizeEvent>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace {

constexpr double snapDistance = 10.0; // pixels, strictly less snaps
constexpr double handleRadius = 10.0;
constexpr double lineHitDegrees = 2.0;

// Angle in 0 <= a < 360.
double NormalizedAngle(double degrees)
{
    // An infinite or NaN angle becomes 0 here, since fmod would turn it into NaN and that would
    // spread into the mask transform.
    if (!std::isfinite(degrees))
        return 0.0;
    // fmod keeps the sign of its input, so -30 stays -30 and the next step lifts it to 330.
    double a = std::fmod(degrees, 360.0);
    if (a < 0.0)
        a += 360.0;
    // A tiny negative remainder plus 360 can round to exactly 360.0, which has to fold back to 0
    // to stay in the half-open range.
    return a >= 360.0 ? 0.0 : a;
}

} // namespace

// Centres the image area vertically and places the wipe again from its stored fraction, which is
// left untouched. With height 1080 and availableHeight 1000, e is 40, the area covers rows 40 to
// 1039 and timeBarHeight is 80.
void ViewerOverlay::SetImageDisplayGeometry(int width, int height, int availableHeight, int top)
{
    const int e = int((height - availableHeight) * 0.5);
    imageArea = QRect(QPoint(0, e), QPoint(width - 1, e + availableHeight - 1));
    imageTop = top;
    imageAreaHeight = availableHeight;
    timeBarHeight = height - availableHeight;
    wipePosition = QPointF(width * wipeRelativePosition.x(),
                           availableHeight * wipeRelativePosition.y() + top);
    UpdateWipeMask();
    emit WipePositionChanged(wipePosition);
}

void ViewerOverlay::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    imageArea = rect();
    imageAreaHeight = height();
    wipePosition = QPointF(width() * wipeRelativePosition.x(), height() * wipeRelativePosition.y());
    UpdateWipeMask();
    emit WipePositionChanged(wipePosition);
}

void ViewerOverlay::SetWipeEnabled(bool enabled)
{
    wipeEnabled = enabled;
    UpdateMouseTracking();
    UpdateWipeMask();
    DoUpdate();
}

// Rebuilds what follows from position, angle, zoom and pan: the mask polygon, the wipe line and
// the rotate handle. Setters that change the position or angle must call it, because the hit tests
// and RotateWipeTowards read the stored results.
void ViewerOverlay::UpdateWipeMask()
{
    QPointF origin;
    if (settings::hardwareRenderingEnabled) {
        // The OpenGL vertex stage applies zoom and pan to the mask again.
        const double z = zoom > 0.0f ? zoom : 1.0;
        // This undoes the pan and then the zoom, so that applying them later lands on the wipe
        // position. With zoom 2, wipe x 600 and pan x 100, the mask origin is at x 250.
        origin = QPointF((wipePosition.x() - maskPanOffset.x()) / z,
                         (wipePosition.y() - maskPanOffset.y() + (z - 1.0) * timeBarHeight * verticalPan)
                             / z);
    } else {
        origin = wipePosition - QPointF(maskPanOffset);
    }
    QTransform maskTransform;
    maskTransform.translate(origin.x(), origin.y());
    maskTransform.rotate(wipeAngle);

    const int side = std::max(width(), height());
    // The diagonal of the square over the longer side, so the half plane reaches past the widget's
    // corners at any angle. A side of 1000 gives 1414.
    const int r = int(std::sqrt(2.0 * double(side) * double(side)));
    // The half plane on the negative-x side of the wipe line, where A shows.
    wipeMask = maskTransform.map(QPolygonF(QRectF(-r, -r, r, 2.0 * r)));
    // Receivers get an empty polygon while the wipe is off; wipeMask itself keeps its shape.
    emit WipeMaskChanged(wipeEnabled ? wipeMask : QPolygonF());

    QTransform lineTransform;
    lineTransform.translate(wipePosition.x(), wipePosition.y());
    lineTransform.rotate(wipeAngle);
    // Line and handle stay in overlay coordinates, without the pan and zoom correction, because
    // they are compared with pointer positions.
    wipeLine = lineTransform.map(QLineF(0.0, -10000.0, 0.0, 10000.0));
    wipeRotateHandle = lineTransform.map(QPointF(50.0, 0.0));
}

// Snaps each axis on its own to the image centre, then clamps to the image. At width 1920 the
// centre is 960, so x = 951 snaps and x = 950 does not.
void ViewerOverlay::SetWipePosition(QPointF position, bool snap)
{
    const double w = width();
    double x = position.x();
    double y = position.y();
    wipeXSnapped = false;
    wipeYSnapped = false;
    if (settings::wipeSnapEnabled && snap) {
        if (std::abs(x - w * 0.5) < snapDistance) {
            x = w * 0.5;
            wipeXSnapped = true;
        }
        const double centerY = imageTop + imageAreaHeight * 0.5;
        if (std::abs(y - centerY) < snapDistance) {
            y = centerY;
            wipeYSnapped = true;
        }
    }
    // std::clamp needs its lower bound not above its upper one, hence the max with zero for a
    // negative size.
    x = std::clamp(x, 0.0, std::max(w, 0.0));
    y = std::clamp(y, double(imageTop), double(imageTop + std::max(imageAreaHeight, 0)));
    wipePosition = QPointF(x, y);
    // Without a size there is no fraction to keep: the last one stays.
    if (w > 0.0 && imageAreaHeight > 0)
        wipeRelativePosition = QPointF(x / w, (y - imageTop) / imageAreaHeight);
    UpdateWipeMask();
    DoUpdate();
    emit WipePositionChanged(wipePosition);
}

void ViewerOverlay::SetWipeAngle(double degrees, bool snap)
{
    double a = NormalizedAngle(degrees);
    wipeAngleSnapped0 = false;
    wipeAngleSnapped90 = false;
    if (settings::wipeSnapEnabled && snap) {
        // The band around 0 wraps, so it takes two tests: 356 and 4 both become 0, while exactly 5
        // or 355 stays.
        if (a < 5.0 || a > 355.0)
            a = 0.0;
        else if (a > 85.0 && a < 95.0)
            a = 90.0;
        else if (a > 175.0 && a < 185.0)
            a = 180.0;
        else if (a > 265.0 && a < 275.0)
            a = 270.0;
        if (a == 0.0 || a == 180.0)
            wipeAngleSnapped0 = true;
        else if (a == 90.0 || a == 270.0)
            wipeAngleSnapped90 = true;
    }
    wipeAngle = a;
    UpdateWipeMask();
    DoUpdate();
}

void ViewerOverlay::RotateWipeTowards(QPointF point, bool snap)
{
    // Turn the line so that it runs through the point, keeping the side the
    // rotate handle is on.
    const QPointF w = wipePosition;
    const QPointF h = wipeRotateHandle;
    const QPointF a = w - point;
    const QPointF b = h - point;
    const double crossZ = a.x() * b.y() - a.y() * b.x();
    // The cross product tells which side of the line from point to wipe centre the handle lies on.
    // If it is positive, the point is mirrored through the centre. With the centre at (0,0),
    // handle (50,0) and point (0,100), q is (0,-100), the Qt angle is 270 and the result is 0.
    const QPointF q = crossZ > 0.0 ? 2.0 * w - point : point;
    SetWipeAngle(270.0 - QLineF(q, w).angle(), snap);
}

void ViewerOverlay::ResetWipe()
{
    // Position goes first and rebuilds the mask with the old angle, so the mask is rebuilt again
    // below once the angle is zero.
    SetWipePosition(QPointF(width() * 0.5, imageTop + imageAreaHeight * 0.5), false);
    wipeAngle = 0.0;
    wipeAngleSnapped0 = false;
    wipeAngleSnapped90 = false;
    UpdateWipeMask();
    DoUpdate();
}

void ViewerOverlay::SetWipeDragging(bool dragging)
{
    wipeDragging = dragging;
    wipeXSnapped = false;
    wipeYSnapped = false;
    DoUpdate();
}

void ViewerOverlay::SetWipeRotating(bool rotating)
{
    wipeRotating = rotating;
    wipeAngleSnapped0 = false;
    wipeAngleSnapped90 = false;
    DoUpdate();
}

bool ViewerOverlay::WipeHandleHit(QPointF point) const
{
    return wipeEnabled && QLineF(wipePosition, point).length() <= handleRadius;
}

bool ViewerOverlay::WipeLineHit(QPointF point) const
{
    if (!wipeEnabled)
        return false;
    // Directions compared as lines (modulo 180), with wrap-around, so a
    // point just above a horizontal line (179.x degrees) hits it too.
    const double lineAngle = std::fmod(wipeLine.angle(), 180.0);
    const double pointAngle = std::fmod(QLineF(point, wipePosition).angle(), 180.0);
    const double d = std::fmod(std::abs(lineAngle - pointAngle), 180.0);
    // A line at 179.5 and a point at 0.5 differ by 179, which folds to 1 and hits. The tolerance
    // is angular, so it widens with distance: about 17 pixels at 500 from the centre.
    return std::min(d, 180.0 - d) < lineHitDegrees;
}

void ViewerOverlay::SetZoom(float value)
{
    // Only stored: the mask takes up the new zoom at the next UpdateWipeMask, which SetPanOffsets
    // triggers.
    zoom = value;
}

void ViewerOverlay::SetVerticalPan(float pan)
{
    // Maps a pan of -1..1 onto 1..0, reversed: -1 gives 1, 0 gives 0.5 and 1 gives 0.
    verticalPan = 1.0f - (pan + 1.0f) * 0.5f;
}

void ViewerOverlay::SetPanOffsets(QPoint maskOffset, QPoint guideOffset)
{
    maskPanOffset = maskOffset;
    guidePanOffset = guideOffset;
    UpdateWipeMask();
}
