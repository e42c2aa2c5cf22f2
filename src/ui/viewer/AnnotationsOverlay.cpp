/*
 * Keeps the state of one viewer's annotation layer and turns a change of record, view, fill or
 * wipe into the rendering or repaint it needs. The foreground and background setters first end a
 * stroke held on the record being replaced, then store the borrowed record and render its layer
 * again. Rotation, flip, pan and size changes finish in UpdateTransforms, which rebuilds the
 * transforms and then the images drawn with them. Fill and wipe changes ask just for a repaint,
 * because they are applied during composition. Zoom and vertical pan are merely stored, so call
 * them before a setter that updates the transforms, such as SetPan.
 */
#include "ui/viewer/AnnotationsOverlay.h"

#include "app/Settings.h"
#include "engine/AvManager.h"
#include "timeline/FrameBookmark.h"
#include "timeline/Timeline.h"

#include <QPainter>
#include <QResizeEvent>

#include <algorithm>

using namespace settings;


AnnotationsOverlay::AnnotationsOverlay(AvManager* engine, int viewport, QWidget* parent)
    : QWidget(parent)
    , engine(engine)
    , viewport(viewport)
{
    // Pointer events go to the widget beneath, so strokes arrive through BeginStroke,
    // ContinueStroke and EndStroke.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    laserTimer.setInterval(50);
    // Restarted by smoothed samples, so it fires once, when the pointer has come to rest.
    idleTimer.setSingleShot(true);
    connect(&laserTimer, &QTimer::timeout, this, &AnnotationsOverlay::UpdateLaserPointerOpacity);
    connect(&idleTimer, &QTimer::timeout, this, &AnnotationsOverlay::OnStrokeIdle);
}

AnnotationsOverlay::~AnnotationsOverlay()
{
    disconnect(cleanStateLink);
    disconnect(foregroundIndexLink);
    disconnect(bookmarksLink);
}

Timeline* AnnotationsOverlay::GetDecodingTimeline() const
{
    return engine ? engine->GetDecodingTimeline(viewport) : nullptr;
}

// ---- records and layers ------------------------------------------------------------

void AnnotationsOverlay::SetPrimaryTimeline(Timeline* timeline)
{
    // One timeline is followed at a time. The foreground record is not looked up here; that waits
    // for BookmarksChanged or a call of UpdateForegroundBookmark.
    disconnect(bookmarksLink);
    primaryTimeline = timeline;
    if (timeline)
        bookmarksLink = connect(timeline, &Timeline::BookmarksChanged, this,
                                &AnnotationsOverlay::UpdateForegroundBookmark);
}

void AnnotationsOverlay::UpdateForegroundBookmark()
{
    if (primaryTimeline)
        SetForegroundAnnotation(primaryTimeline->GetFrameBookmark(primaryTimeline->GetPlaybackFrame()));
}

void AnnotationsOverlay::SetForegroundAnnotation(FrameBookmark* record)
{
    // The same record again is a refresh: a held stroke and the laser trace survive, while links
    // and images are redone. On a switch this must run before foregroundRecord changes, since
    // FinishHeldStroke compares against it and the undo link still has to report the old record's
    // frame.
    if (record != foregroundRecord) {
        // A real switch: the stroke drawn on the old record is ended and
        // committed there; the laser trace goes.
        if (strokeRecord && strokeRecord == foregroundRecord)
            FinishHeldStroke();
        DropLaserTrace();
    }
    // Without this, a refresh with the same record would connect twice and report each undo step
    // twice.
    disconnect(foregroundIndexLink);
    foregroundRecord = record;
    if (record)
        foregroundIndexLink = connect(&record->undoStack, &QUndoStack::indexChanged, this,
                                      &AnnotationsOverlay::OnForegroundUndoIndexChanged);
    if (activeLayer == int(AnnotationLayer::Foreground))
        SetActiveRecord(record);
    RenderForeground();
    RenderHoldFrame();
    RenderGhosts();
    RequestRepaint();
}

void AnnotationsOverlay::OnForegroundUndoIndexChanged()
{
    // Runs after a push, undo or redo on this record, so undoing its single stroke reports false.
    if (foregroundRecord)
        emit BookmarkIsAnnotationChanged(foregroundRecord->timelineFrame, !foregroundRecord->strokes.isEmpty());
}

void AnnotationsOverlay::SetBackgroundAnnotation(FrameBookmark* record)
{
    if (record != backgroundRecord) {
        if (strokeRecord && strokeRecord == backgroundRecord)
            FinishHeldStroke();
        DropLaserTrace();
    }
    backgroundRecord = record;
    if (activeLayer == int(AnnotationLayer::Background))
        SetActiveRecord(record);
    // Asks for no repaint; the new image appears with the next one.
    RenderBackground(false);
}

void AnnotationsOverlay::SetActiveLayer(AnnotationLayer layer)
{
    if (int(layer) == activeLayer)
        return;
    // New strokes, undo and clear go to another record from now on.
    if (strokeRecord)
        FinishHeldStroke();
    activeLayer = int(layer);
    if (layer == AnnotationLayer::Foreground)
        SetActiveRecord(foregroundRecord);
    else if (layer == AnnotationLayer::Background)
        SetActiveRecord(backgroundRecord);
    else
        SetActiveRecord(activeRecord);
    // Emitted last, so that listeners already find the new active record.
    emit ActiveLayerChanged(layer);
}

void AnnotationsOverlay::SetActiveRecord(FrameBookmark* record)
{
    // The switch itself emits nothing: UndoCleanChanged follows at the new stack's next change of
    // clean state.
    activeRecord = record;
    disconnect(cleanStateLink);
    if (record)
        cleanStateLink = connect(&record->undoStack, &QUndoStack::cleanChanged, this,
                                 &AnnotationsOverlay::UndoCleanChanged);
}

// ---- fill ------------------------------------------------------------------------

void AnnotationsOverlay::SetBackgroundFillColor(const QColor& color)
{
    // The fill's alpha has its own setter and is kept: color (10, 20, 30, 255) over alpha 127
    // gives (10, 20, 30, 127).
    const int alpha = annotationBackgroundColor.alpha();
    annotationBackgroundColor = QColor(color.red(), color.green(), color.blue(), alpha);
    RequestRepaint();
}

void AnnotationsOverlay::SetBackgroundOpacity(int alpha)
{
    annotationBackgroundColor.setAlpha(std::clamp(alpha, 0, 255));
    RequestRepaint();
    emit BackgroundOpacityChanged(annotationBackgroundColor.alpha());
}

void AnnotationsOverlay::ToggleBackgroundOpacity()
{
    // Switching off remembers the alpha; switching on picks the top of its quarter of the range,
    // not the exact value. Alpha 100 goes to 0, then to 127, and from there alternates between 0
    // and 127.
    const int alpha = annotationBackgroundColor.alpha();
    int next = 0;
    if (alpha != 0)
        lastFillOpacity = alpha;
    else if (lastFillOpacity < 64)
        next = 63;
    else if (lastFillOpacity < 128)
        next = 127;
    else if (lastFillOpacity < 192)
        next = 191;
    else
        next = 255;
    SetBackgroundOpacity(next);
}

// ---- view ------------------------------------------------------------------------

void AnnotationsOverlay::OnViewportImageDisplaySizeChanged(int width, int height, int viewportId)
{
    if (viewportId != viewport || (width == displayWidth && height == displayHeight))
        return;
    displayWidth = width;
    displayHeight = height;
    UpdateTransforms();
}

void AnnotationsOverlay::SetAnnotationsVisible(bool visible)
{
    if (visible == annotationsVisible)
        return;
    annotationsVisible = visible;
    UpdateTransforms();
}

void AnnotationsOverlay::SetRotation(int degrees)
{
    if (degrees == rotation)
        return;
    // Quarter turns must come as 90 or 270: UpdateTransforms compares these values exactly, so -90
    // would turn the layer without fitting it.
    rotation = degrees;
    UpdateTransforms();
}

void AnnotationsOverlay::SetHorizontalFlipEnabled(bool enabled)
{
    if (enabled == horizontalFlip)
        return;
    horizontalFlip = enabled;
    UpdateTransforms();
}

void AnnotationsOverlay::SetVerticalFlipEnabled(bool enabled)
{
    if (enabled == verticalFlip)
        return;
    verticalFlip = enabled;
    UpdateTransforms();
}

void AnnotationsOverlay::SetHoldFramesEnabled(bool enabled)
{
    if (enabled != holdFrames) {
        holdFrames = enabled;
        RenderHoldFrame();
    }
    if (Timeline* timeline = GetDecodingTimeline())
        timeline->SetHoldAnnotationsEnabled(enabled);
}

void AnnotationsOverlay::SetGhostingEnabled(bool enabled)
{
    if (enabled == ghosting)
        return;
    ghosting = enabled;
    RenderGhosts();
    // RenderGhosts returns at once when ghosting is off, so removing the ghosts from the screen
    // needs its own repaint.
    if (!enabled)
        RequestRepaint();
}

void AnnotationsOverlay::SetZoom(float value)
{
    // Must not be 0, because MapWipeMask divides by it.
    zoom = value;
}

void AnnotationsOverlay::SetPan(QPoint value)
{
    // Stored negated, since strokeTransform subtracts it from the centre; MapWipeMask turns it
    // back.
    pan = -value;
    UpdateTransforms();
}

void AnnotationsOverlay::SetVerticalPan(float value)
{
    // Maps -1 to 1, 0 to 0.5 and 1 to 0, the share of the spare height used for zoomedOrigin.
    verticalPanFactor = (value + 1.0f) * -0.5f + 1.0f;
}

void AnnotationsOverlay::SetWipePosition(QPointF position)
{
    wipePosition = position;
    MapWipeMask();
    RequestRepaint();
}

void AnnotationsOverlay::SetWipeMask(const QPolygonF& mask)
{
    wipeMask = QPainterPath();
    // A closed triangle repeats its first point and so has four. Fewer points leave the mask
    // empty, which means no wipe at all.
    if (mask.size() > 3)
        wipeMask.addPolygon(mask);
    MapWipeMask();
    RequestRepaint();
}

bool AnnotationsOverlay::AcceptsPoint(QPoint point) const
{
    // The point is in the parent's coordinates, hence geometry() and not rect().
    if (!IsRenderable() || !geometry().contains(point))
        return false;
    return mappedWipeMask.isEmpty() || mappedWipeMask.contains(QPointF(point));
}

void AnnotationsOverlay::SetImageGeometry(int width, int height, int offset)
{
    layerSize = QSize(width, height);
    verticalOffset = offset;
    // Makes (parent height + adjust) / 2 the image's middle in MapWipeMask. With height 800,
    // offset 60 and parent height 900 the adjust is 20, and 920 / 2 = 460 is 60 + 400.
    wipeHeightAdjust = height + 2 * offset - (parentWidget() ? parentWidget()->height() : this->height());
    centre = QPointF(this->width() / 2.0, this->height() / 2.0 + offset);
    UpdateTransforms();
}

void AnnotationsOverlay::RecenterImage()
{
    // Uses the widget's present size but keeps the layer size and offset given to
    // SetImageGeometry.
    centre = QPointF(width() / 2.0, height() / 2.0 + verticalOffset);
    UpdateTransforms();
}

void AnnotationsOverlay::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Layers are as large as the widget until SetImageGeometry gives another size.
    layerSize = event->size();
    centre = QPointF(event->size().width() / 2.0, event->size().height() / 2.0);
    UpdateTransforms();
}

void AnnotationsOverlay::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Transforms and layers were left alone while hidden.
    UpdateTransforms();
}

void AnnotationsOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    Paint(&painter);
}
