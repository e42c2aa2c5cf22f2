#pragma once

#include "timeline/AnnotationStroke.h"
#include "ui/viewer/AnnotationTypes.h"

#include <QImage>
#include <QList>
#include <QMetaObject>
#include <QPainterPath>
#include <QPointF>
#include <QPolygonF>
#include <QTimer>
#include <QTransform>
#include <QWidget>

#include <memory>

class AvManager;
class QPainter;
class Timeline;
struct FrameBookmark;

// The annotation layer of one viewer: four cached layer images (foreground:
// the record of the frame on screen; hold: the nearest earlier record; ghosts:
// tinted neighbouring records; background: the timeline's own record),
// re-rendered only when their content or geometry changes, composed with the
// stroke being drawn and the laser trace. With the software renderer it is a
// visible, mouse-transparent child widget painting itself; with the OpenGL
// renderer it stays hidden, the renderer calls Paint and repaints are asked
// for through UpdateRequested. Layer rendering, transforms and composition
// are in AnnotationsOverlayPaint.cpp.
//
// Stroke input (AnnotationsOverlayInput.cpp): a press, pointer samples and the
// release become a stroke in the active record, committed to the record's own
// undo stack at the release. Undo, clear and the per-viewer stroke clipboard
// are in AnnotationsOverlayEdit.cpp.
//
// The stroke being drawn is held by its record and its index in the record's
// list, never by a pointer into the list. While it is held, undo, redo, clear,
// cut and paste are ignored; a switch to another record ends it (its command
// is pushed first).
//
// Project edits go out as requests: the project manager connects
// InsertFrameBookmarkRequested and CutAnnotationRequested to its operations of
// those names (directly: a new record must be in place when the request
// returns) and UndoCleanChanged to OnUndoCleanChanged.
//
// GUI thread only. Records and timelines are borrowed, never owned or deleted.
class AnnotationsOverlay : public QWidget
{
    Q_OBJECT

public:
    AnnotationsOverlay(AvManager* engine, int viewport, QWidget* parent = nullptr);
    ~AnnotationsOverlay() override;

    // ---- records and layers ----
    void SetPrimaryTimeline(Timeline* timeline);
    void SetForegroundAnnotation(FrameBookmark* record);
    void SetBackgroundAnnotation(FrameBookmark* record);
    FrameBookmark* GetForegroundAnnotation() const { return foregroundRecord; }
    FrameBookmark* GetBackgroundAnnotation() const { return backgroundRecord; }
    FrameBookmark* GetActiveRecord() const { return activeRecord; }
    AnnotationLayer GetActiveLayer() const { return AnnotationLayer(activeLayer); }
    void SetActiveLayer(AnnotationLayer layer);

    // ---- fill ----
    void SetBackgroundFillColor(const QColor& color);
    void SetBackgroundOpacity(int alpha);
    void ToggleBackgroundOpacity();

    // ---- view ----
    void SetAnnotationsVisible(bool visible);
    void SetRotation(int degrees);
    void SetHorizontalFlipEnabled(bool enabled);
    void SetVerticalFlipEnabled(bool enabled);
    void SetHoldFramesEnabled(bool enabled);
    bool IsHoldFramesEnabled() const { return holdFrames; }
    void SetGhostingEnabled(bool enabled);
    bool IsGhostingEnabled() const { return ghosting; }
    void SetZoom(float zoom);
    void SetPan(QPoint pan);
    void SetVerticalPan(float pan);
    // Point in the parent's coordinates.
    bool AcceptsPoint(QPoint point) const;
    void SetImageGeometry(int width, int height, int verticalOffset);
    void RecenterImage();
    void Paint(QPainter* painter);
    void RenderGhosts();

    // ---- stroke input (AnnotationsOverlayInput.cpp) ----
    void SetActiveTool(AnnotationToolType tool);
    int GetActiveTool() const { return activeTool; }
    void BeginStroke(QPoint position);
    void ContinueStroke(QPoint position, bool continuing, bool tablet);
    void EndStroke();
    // The stroke being drawn or the laser trace; null when idle.
    const AnnotationStroke* GetCurrentStroke() const;
    bool IsDrawing() const;

    // ---- undo and clipboard (AnnotationsOverlayEdit.cpp) ----
    void UndoActiveLayer();
    void RedoActiveLayer();
    void ClearLayer(AnnotationLayer layer);
    void CopyAnnotation();
    void CutAnnotation();
    void PasteAnnotation();
    const QList<AnnotationStroke>& GetClipboard() const { return clipboard; }

    // ---- read by the renderers and tests ----
    const QImage& GetForegroundImage() const { return foregroundImage; }
    const QImage& GetHoldImage() const { return holdImage; }
    const QImage& GetGhostImage() const { return ghostImage; }
    const QImage& GetBackgroundImage() const { return backgroundImage; }
    const QTransform& GetImageTransform() const { return imageTransform; }
    const QTransform& GetInputTransform() const { return inputTransform; }
    const QTransform& GetStrokeTransform() const { return strokeTransform; }

public slots:
    void UpdateForegroundBookmark();
    void OnForegroundUndoIndexChanged();
    // Sizes from the renderers; another viewport or an unchanged size is ignored.
    void OnViewportImageDisplaySizeChanged(int width, int height, int viewport);
    void SetWipePosition(QPointF position);
    void SetWipeMask(const QPolygonF& mask);
    void OnStrokeIdle();
    void UpdateLaserPointerOpacity();
    void SetActiveText(const QString& text);

signals:
    void ActiveLayerChanged(AnnotationLayer layer);
    void BackgroundOpacityChanged(int opacity);
    void BookmarkIsAnnotationChanged(int timelineFrame, bool isAnnotation);
    void UpdateRequested();
    // Project requests (see the class comment).
    void InsertFrameBookmarkRequested(Timeline* timeline, int frame);
    void CutAnnotationRequested(Timeline* timeline, int frame);
    // The active record's undo stack changed its clean state.
    void UndoCleanChanged(bool clean);

protected:
    // The timeline decoding for this overlay's viewport (the engine's).
    virtual Timeline* GetDecodingTimeline() const;

    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // ---- layers (AnnotationsOverlayPaint.cpp) ----
    void RequestRepaint();
    bool IsRenderable() const;
    QImage NewLayerImage() const;
    static bool HasStrokes(const FrameBookmark* record);
    void RenderLayer(QImage& image, const FrameBookmark* record, const QColor& tint, qreal opacity);
    void DrawStroke(QPainter& painter, const AnnotationStroke& stroke, const QColor& tint,
                    bool beingTyped) const;
    void RenderForeground();
    void RenderBackground(bool repaint);
    void RenderHoldFrame();
    void RenderActiveLayer();
    void UpdateTransforms();
    void MapWipeMask();
    // The layer image with the current stroke drawn on a copy of it.
    QImage WithCurrentStroke(const QImage& image) const;
    void SetActiveRecord(FrameBookmark* record);

    // ---- input (AnnotationsOverlayInput.cpp) ----
    AnnotationStroke* CurrentStroke();
    bool IsLaserCurrent() const { return laserTrace != nullptr; }
    // Ends the stroke being drawn on a record switch: pushes its command,
    // drops a laser trace.
    void FinishHeldStroke();
    void DropLaserTrace();
    void PushStrokeCommand(FrameBookmark* record);
    void ResetInputState();

    AvManager* engine;
    Timeline* primaryTimeline = nullptr;
    int viewport;
    FrameBookmark* foregroundRecord = nullptr;
    FrameBookmark* backgroundRecord = nullptr;
    FrameBookmark* activeRecord = nullptr;
    QList<AnnotationStroke> clipboard;
    QPointF centre;
    QPointF zoomedOrigin;
    int displayWidth = 0;
    int displayHeight = 0;
    int rotation = 0;
    bool horizontalFlip = false;
    bool verticalFlip = false;
    bool holdFrames = false;
    bool ghosting = false;
    int activeTool = 0;
    int activeLayer = 0;
    QTransform imageTransform;
    QTransform inputTransform;
    QTransform strokeTransform;

    // The stroke being drawn: an element of strokeRecord's list, by index.
    FrameBookmark* strokeRecord = nullptr;
    qsizetype strokeIndex = -1;
    // The laser trace, owned here and stored nowhere.
    std::unique_ptr<AnnotationStroke> laserTrace;
    bool smoothed = false;
    QPointF rawPoint;      // R: last accepted unsmoothed sample
    QPointF lastPoint;     // Q: last point added to the path
    QPointF previousPoint; // L: the point added before Q
    QTimer idleTimer;

    QImage foregroundImage;
    QImage holdImage;
    QImage ghostImage;
    QImage backgroundImage;
    QPointF wipePosition;
    QPainterPath wipeMask;
    QPainterPath mappedWipeMask;
    QTimer laserTimer;
    float laserHold = 0.5f;
    QMetaObject::Connection cleanStateLink;
    QMetaObject::Connection foregroundIndexLink;
    QMetaObject::Connection bookmarksLink;
    QSize layerSize{-1, -1};
    int verticalOffset = 0;
    int wipeHeightAdjust = 0;
    float zoom = 1.0f;
    QPoint pan;
    float verticalPanFactor = 0.0f;
    bool annotationsVisible = false;
};
