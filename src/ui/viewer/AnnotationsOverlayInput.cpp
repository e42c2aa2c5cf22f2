// Stroke input of AnnotationsOverlay: how a press, the pointer samples that
// follow it and the release become a stroke, with smoothing, shapes, text and
// the fading laser trace. GUI thread only.

#include "ui/viewer/AnnotationsOverlay.h"

#include "app/Settings.h"
#include "timeline/FrameBookmark.h"
#include "timeline/Timeline.h"
#include "ui/viewer/AnnotationStrokeCmd.h"

#include <QGuiApplication>

#include <algorithm>
#include <cmath>
#include <utility>

using namespace settings;

namespace {

// In image widths: at 1920 pixels it is about 0.002 pixels, too short to see, while the round pen
// cap still draws a dot.
constexpr qreal dotOffset = 0.000001; // gives one-sample strokes a non-empty path

// The origin stands for "no point yet", the value ResetInputState leaves in the three sample
// points.
bool IsNone(const QPointF& p)
{
    return p.x() == 0.0 && p.y() == 0.0;
}

// Equal within a relative 1e-12, or an absolute 1e-12 when either is 0.
bool FuzzyEqual(double a, double b)
{
    // A relative bound would shrink to 0 here and accept nothing but exact equality.
    if (a == 0.0 || b == 0.0)
        return std::fabs(a - b) <= 1e-12;
    return std::fabs(a - b) <= 1e-12 * std::min(std::fabs(a), std::fabs(b));
}

// The range test relies on the order of the AnnotationStrokeType values. Types inside it collect
// samples in a path; the others are rebuilt from two points.
bool IsFreehandType(int type)
{
    return type >= int(AnnotationStrokeType::Freehand) && type <= int(AnnotationStrokeType::Eraser);
}

int ToolAlpha()
{
    // Rounds down after clamping: opacity 0.5 gives 127, and anything above 1 gives 255.
    return int(std::floor(255.0f * std::clamp(annotationtool::currentOpacity, 0.0f, 1.0f)));
}

} // namespace

void AnnotationsOverlay::SetActiveTool(AnnotationToolType tool)
{
    // A stroke being drawn keeps its type, which BeginStroke fixed at the press.
    activeTool = int(tool);
}

AnnotationStroke* AnnotationsOverlay::CurrentStroke()
{
    // The trace comes before a held stroke. The returned pointer is good only until the record's
    // list changes; taking it through the non-const list detaches a list shared with the
    // clipboard, so later samples leave the copied strokes alone.
    if (laserTrace)
        return laserTrace.get();
    if (!strokeRecord || strokeIndex < 0 || strokeIndex >= strokeRecord->strokes.size())
        return nullptr;
    return &strokeRecord->strokes[strokeIndex];
}

const AnnotationStroke* AnnotationsOverlay::GetCurrentStroke() const
{
    if (laserTrace)
        return laserTrace.get();
    if (!IsDrawing())
        return nullptr;
    // Read access: a list still shared with the clipboard is not detached.
    return &std::as_const(strokeRecord->strokes)[strokeIndex];
}

bool AnnotationsOverlay::IsDrawing() const
{
    // A laser trace does not count: it is in no record, so undo, clear and paste may go on while
    // it fades.
    return strokeRecord && strokeIndex >= 0 && strokeIndex < strokeRecord->strokes.size();
}

void AnnotationsOverlay::ResetInputState()
{
    smoothed = false;
    rawPoint = lastPoint = previousPoint = QPointF();
}

void AnnotationsOverlay::DropLaserTrace()
{
    if (!laserTrace)
        return;
    laserTimer.stop();
    laserTrace.reset();
}

void AnnotationsOverlay::PushStrokeCommand(FrameBookmark* record)
{
    // The command's undo takes the last stroke: push only when the finished
    // stroke is still that one.
    if (record && strokeIndex == record->strokes.size() - 1)
        record->undoStack.push(new AnnotationStrokeCmd(record));
}

void AnnotationsOverlay::FinishHeldStroke()
{
    idleTimer.stop();
    FrameBookmark* record = strokeRecord;
    if (IsDrawing())
        PushStrokeCommand(record);
    // Released before rendering, because RenderLayer skips the held stroke and the finished one
    // would be missing from its layer image.
    strokeRecord = nullptr;
    strokeIndex = -1;
    if (record == foregroundRecord)
        RenderForeground();
    else if (record == backgroundRecord)
        RenderBackground(true);
}

void AnnotationsOverlay::BeginStroke(QPoint position)
{
    ResetInputState();
    // A stroke still held (its release never came) is committed first.
    if (strokeRecord)
        FinishHeldStroke();
    bool retained = false;
    if (laserTrace) {
        // A fading trace of the same size and RGB is extended by the new press. Alpha is left out
        // of the test since fading has changed it; it is set again below.
        retained = laserTrace->size == annotationtool::currentSize
                   && laserTrace->color.rgb() == annotationToolColor.rgb();
        if (!retained)
            DropLaserTrace();
    }
    // The fade pauses while the pointer is down; EndStroke starts it again.
    laserTimer.stop();

    if (activeTool == int(AnnotationToolType::LaserPointer)) {
        if (!retained) {
            laserTrace = std::make_unique<AnnotationStroke>();
            laserTrace->type = int(AnnotationStrokeType::Laser);
            laserTrace->size = annotationtool::currentSize;
            laserTrace->color = annotationToolColor;
        }
        laserTrace->color.setAlpha(ToolAlpha());
        // Passing retained as continuing makes a kept trace start a new piece at the press, with
        // no line from its old end.
        ContinueStroke(position, retained, false);
        RequestRepaint();
        return;
    }

    if (activeLayer == int(AnnotationLayer::Foreground) && !foregroundRecord) {
        if (Timeline* timeline = GetDecodingTimeline())
            emit InsertFrameBookmarkRequested(timeline, timeline->GetPlaybackFrame());
    }
    // CurrentStroke prefers the trace, so one left here would take the samples meant for the new
    // stroke.
    DropLaserTrace();
    // Still null when the request produced no record or the background has none; the press then
    // draws nothing.
    if (!activeRecord) {
        RequestRepaint();
        return;
    }
    AnnotationStroke stroke;
    stroke.type = AnnotationStrokeTypeForTool(activeTool, QGuiApplication::keyboardModifiers() & Qt::ShiftModifier);
    stroke.size = annotationtool::currentSize;
    stroke.color = stroke.type == int(AnnotationStrokeType::Eraser) ? QColor(0, 0, 0, 0) : annotationToolColor;
    stroke.color.setAlpha(ToolAlpha());
    activeRecord->strokes.append(stroke);
    strokeRecord = activeRecord;
    strokeIndex = activeRecord->strokes.size() - 1;
    // The first stroke of a layer: its image, which the stroke is drawn on.
    if (strokeRecord == foregroundRecord && foregroundImage.isNull())
        foregroundImage = NewLayerImage();
    else if (strokeRecord == backgroundRecord && backgroundImage.isNull())
        backgroundImage = NewLayerImage();
    ContinueStroke(position, false, false);
    RequestRepaint();
}

void AnnotationsOverlay::ContinueStroke(QPoint position, bool continuing, bool tablet)
{
    AnnotationStroke* stroke = CurrentStroke();
    if (!stroke)
        return;
    // Strokes are stored relative to the image centre, both axes in image widths, so they fit any
    // display size. With centre (960, 540) and width 1920, a press at (1440, 540) becomes (0.25,
    // 0). Mapping a QPoint rounds to whole pixels.
    QPointF p = QPointF(inputTransform.map(position));
    if (displayWidth != 0) {
        const QPointF origin = hardwareRenderingEnabled ? zoomedOrigin : centre;
        p = (p - origin) / displayWidth;
    }

    if (IsFreehandType(stroke->type)) {
        if (!IsNone(lastPoint)) {
            if (!continuing) {
                const QPointF d = p - rawPoint;
                const float distance2 = float(d.x()) * float(d.x()) + float(d.y()) * float(d.y());
                // The limit is 0.001 image widths squared, about 1.9 pixels at 1920. A dropped
                // sample leaves rawPoint as it was, so slow movement adds up until it passes the
                // limit.
                if (!IsNone(rawPoint) && distance2 < 0.000001f)
                    return; // the pointer has not moved
                rawPoint = p;
            }
            const bool smoothing = tablet ? annotationTabletSmoothing : annotationMouseSmoothing;
            const float factor = tablet ? annotationTabletSmoothingFactor : annotationMouseSmoothingFactor;
            const float layerWidth = float(layerSize.width()) * zoom;
            if (smoothing && layerWidth > 0.0f) {
                // The factor is a distance in zoomed layer pixels. Nearer samples are pulled back
                // in proportion, farther ones are taken nearly whole: factor 20 on a 1000 pixel
                // layer gives d = 0.02, and a sample 0.01 away moves the path by about half of
                // that. The path therefore trails the pointer, and rawPoint keeps the true
                // position.
                const float d = factor / layerWidth;
                const QPointF delta = p - lastPoint;
                const float distance = float(std::hypot(delta.x(), delta.y()));
                const float t = std::min(1.0f, std::max(0.0f, distance / d)) * 0.999999f + 0.000001f;
                p = lastPoint + t * delta;
                smoothed = true;
            }
        }
        if (stroke->path.isEmpty()) {
            stroke->path.moveTo(p);
            lastPoint = p + QPointF(dotOffset, 0);
            stroke->path.lineTo(lastPoint);
        } else if (continuing) {
            // Starts a separate piece; clearing previousPoint makes the next segment a straight
            // line again.
            stroke->path.moveTo(p);
            previousPoint = QPointF();
            lastPoint = p;
        } else {
            // The first segment is a line. After that each last point becomes the control point of
            // a curve ending halfway to the new sample, which joins the pieces smoothly but leaves
            // the path half a segment short.
            if (IsNone(previousPoint))
                stroke->path.lineTo(p);
            else
                stroke->path.quadTo(lastPoint, (lastPoint + p) / 2);
            previousPoint = lastPoint;
            lastPoint = p;
            if (annotationIdleCatchup && smoothed)
                idleTimer.start(annotationIdleCatchupDuration);
        }
    } else if (stroke->points.isEmpty()) {
        stroke->points = {p, p + QPointF(dotOffset, 0)};
        RebuildAnnotationShapePath(*stroke, annotationDrawArrowTipToBase);
    } else {
        const QPointF p0 = stroke->points[0];
        const bool square = stroke->type == int(AnnotationStrokeType::Ellipse)
                            || stroke->type == int(AnnotationStrokeType::Rectangle);
        // Shift shortens the longer side to the shorter and keeps its direction: dx 0.3 and dy
        // -0.1 become 0.1 and -0.1. Both axes use the same unit, so the result is truly square.
        if (square && (QGuiApplication::keyboardModifiers() & Qt::ShiftModifier)) {
            const qreal dx = p.x() - p0.x();
            const qreal dy = p.y() - p0.y();
            if (std::fabs(dy) > std::fabs(dx))
                p.setY(p0.y() + (dy > 0 ? std::fabs(dx) : -std::fabs(dx)));
            else if (std::fabs(dx) > std::fabs(dy))
                p.setX(p0.x() + (dx > 0 ? std::fabs(dy) : -std::fabs(dy)));
        }
        // The press point stays fixed; the second point moves and the whole path is rebuilt from
        // both.
        stroke->points[1] = p;
        RebuildAnnotationShapePath(*stroke, annotationDrawArrowTipToBase);
    }
    RequestRepaint();
}

void AnnotationsOverlay::EndStroke()
{
    AnnotationStroke* stroke = CurrentStroke();
    if (stroke && IsFreehandType(stroke->type) && smoothed && !IsNone(lastPoint)) {
        idleTimer.stop();
        // The path ends half a segment behind the last point; complete it to
        // the release point unless it already ends there (after an idle
        // catch-up). Comparing the last point instead would leave the gap
        // whenever the last sample was taken unsmoothed (far from it).
        const QPointF end = stroke->path.currentPosition();
        if (!(FuzzyEqual(end.x(), rawPoint.x()) && FuzzyEqual(end.y(), rawPoint.y())))
            stroke->path.quadTo(lastPoint, rawPoint);
    }
    if (laserTrace) {
        // At 0.1 less per 50 ms tick the trace stands for about a quarter of a second before it
        // fades.
        laserHold = 0.5f;
        laserTimer.start();
        return;
    }
    laserTimer.stop();
    if (strokeRecord)
        FinishHeldStroke();
}

void AnnotationsOverlay::OnStrokeIdle()
{
    AnnotationStroke* stroke = CurrentStroke();
    if (!stroke || !smoothed || IsNone(lastPoint))
        return;
    // Closes the gap that smoothing left behind a resting pointer. The path then ends at rawPoint,
    // so a release there adds nothing more.
    stroke->path.quadTo(lastPoint, rawPoint);
    previousPoint = lastPoint;
    lastPoint = rawPoint;
    RequestRepaint();
}

void AnnotationsOverlay::UpdateLaserPointerOpacity()
{
    if (!laserTrace)
        return;
    laserHold -= 0.1f;
    if (laserHold > 0.0f)
        return;
    // Once the hold is used up it stays at or below 0, so each later tick takes another 0.1 of
    // alpha: a fully opaque trace is gone in about half a second.
    const float alpha = float(laserTrace->color.alphaF()) - 0.1f;
    if (alpha <= 0.0f) {
        laserTrace.reset();
        laserTimer.stop();
    } else {
        laserTrace->color.setAlphaF(alpha);
    }
    RequestRepaint();
}

void AnnotationsOverlay::SetActiveText(const QString& text)
{
    // Ignored when nothing is being drawn. A repaint is enough, as the held stroke is not part of
    // the cached layer image.
    if (AnnotationStroke* stroke = CurrentStroke()) {
        stroke->text = text;
        RequestRepaint();
    }
}
