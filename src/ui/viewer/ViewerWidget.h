/*
 * Declares the widget that sits between the playback engine, one renderer and two overlays. Frames
 * come in through UpdateVideoFrameCache and wait in frameCache until they are current or
 * UpdateViewportFrames finds their time; ShowViewportFrame then passes them to the renderer and
 * announces the primary one. Commands arrive as public slots and results leave as signals, so the
 * surrounding panels need not know which renderer is in use. Pan, zoom and the hold setting are
 * copies of the primary timeline's values, refreshed when the first frame after a timeline change
 * is shown.
 */
#pragma once

#include "media/VideoFrame.h"
#include "ui/controls/ViewerTypes.h"
#include "ui/viewer/AnnotationTypes.h"

#include <QCursor>
#include <QElapsedTimer>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QPointF>
#include <QPolygonF>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QUuid>
#include <QWidget>

#include <array>
#include <cstdint>
#include <memory>

class AnnotationsOverlay;
class AvManager;
class GlobalTimeControlWidget;
class InViewerAnnotations;
class InViewerTimeBar;
class InputThreadManager;
class OpenGLViewer;
class PlaybackControlWidget;
class ProjectManager;
class QMimeData;
class RangeTimeControlWidget;
class SoftwareViewer;
class TextToolPopup;
class Timeline;
class ViewerBase;
class ViewerOverlay;

// The viewer in the middle of the monitor panel: one renderer (OpenGL or
// software, by hardwareRenderingEnabled at construction) with the viewer
// overlay and the annotation overlay stacked over it. It keeps the last
// frames the engine handed out per viewer output, picks what each viewport
// shows as the playback time moves, applies the view transforms (pan and
// zoom per timeline, flips, rotation, background, transparency, wipe), takes
// the mouse, tablet, wheel and drops, and forwards the monitor panel's
// commands to its children.
//
// Frame path and layouts: ViewerWidget.cpp; annotation and overlay
// forwarding: ViewerWidgetForward.cpp; view transforms:
// ViewerWidgetTransforms.cpp; pointer input: ViewerWidgetInput.cpp; drag and
// drop: ViewerWidgetDrop.cpp.
//
// Lives on the GUI thread; every member is GUI-thread only. Frames arrive as
// queued engine signals carrying shared references; the engine may still
// extend a frame's frameEndTime on the decode thread (an atomic word).
class ViewerWidget : public QWidget
{
    Q_OBJECT

public:
    // This is the first dimension of frameCache. The frame slots ignore viewport indices outside
    // it, and CachedFrame returns null for them.
    static constexpr int cacheOutputCount = 4; // viewer outputs 0..3
    // The order matters: UpdateViewportFrames loops from CurrentSlot to NextSlot, so the three
    // candidate slots must stay together and ShownSlot must stay outside that range.
    enum FrameSlot { CurrentSlot = 0, PreviousSlot = 1, NextSlot = 2, ShownSlot = 3, SlotCount = 4 };

    // The project manager and the two time controls may be null. The engine is taken from the
    // project manager, so without one the widget has no engine either.
    ViewerWidget(ProjectManager* projectManager, GlobalTimeControlWidget* globalTimeControl,
                 RangeTimeControlWidget* rangeTimeControl, PlaybackControlWidget* playbackControl,
                 QWidget* parent = nullptr);
    // Deletes the text tool popup by hand, since a top-level window is not deleted along with this
    // widget's children.
    ~ViewerWidget() override;

    // ---- accessors ----
    QSize ViewerSize() const;
    // Both pointers must be valid. The result is 960 by 540 while there is no primary output.
    void PrimaryImageSize(int* width, int* height) const;
    ViewerLayoutType CurrentLayoutType() const;
    bool AnnotationDrawingEnabled() const { return annotationDrawingEnabled; }
    AnnotationVisibility CurrentAnnotationVisibility() const { return annotationVisibility; }
    bool SafeAreaOverlayEnabled() const;
    bool GridOverlayEnabled() const;
    bool CenterOverlayEnabled() const;
    bool PhiGridOverlayEnabled() const;
    bool DynamicSymmetryOverlayEnabled() const;
    bool ImageOverlayEnabled() const;
    bool CustomOverlayEnabled() const;
    bool WipeEnabled() const { return wipeEnabled; }
    void RefreshOverlay();
    void SetMediaInfoVisible(bool visible);
    bool MediaInfoVisible() const;
    bool EyedropperEnabled() const;
    bool HoldAnnotationFramesEnabled() const { return holdAnnotationFrames; }
    bool GhostingEnabled() const { return ghostingEnabled; }
    AnnotationLayer AnnotationActiveLayer() const;
    float ImageAlpha(int viewportIndex) const;
    void SetControlKeyPressed(bool pressed);
    // With force the renderer supplies the image even in software mode, where the default is a
    // grab of the whole widget with its overlays.
    QImage GrabViewerImage(bool force);
    Timeline* GetPrimaryTimeline() const { return primaryTimeline; }
    AvManager* GetAvManager() const { return avManager; }
    AnnotationsOverlay* GetAnnotationsOverlay() const { return annotationsOverlay; }
    void UpdateViewportLayout();

    // For tests and the benchmark.
    ViewerBase* GetRenderer() const { return renderer; }
    // The same object as GetRenderer, but typed as a widget.
    QWidget* GetRendererWidget() const;
    ViewerOverlay* GetViewerOverlay() const { return viewerOverlay; }
    OpenGLViewer* GetOpenGLViewer() const { return glViewer; }
    TextToolPopup* GetTextToolPopup() const { return textToolPopup; }
    bool IsStrokeActive() const { return strokeActive; }
    QPoint ViewerOffset() const { return viewerOffset; }
    // Returns a shared reference, so the frame outlives a later change of the slot. Null means an
    // empty slot or an output outside the cache.
    std::shared_ptr<VideoFrame> CachedFrame(int output, FrameSlot slot) const;

public slots:
    // Does nothing for the timeline already set. Null is allowed and takes the view back to no pan
    // and a zoom of 1 with the next frame shown.
    void SetPrimaryTimeline(Timeline* timeline);
    void SyncUiToSettings();
    void SetViewerLayout(int rows, int columns, int stackHeight);
    void SetViewerLayoutByType(ViewerLayoutType layoutType);
    void ToggleViewerLayout(ViewerLayoutType layoutType);
    // Runs after the renderer has changed its layout and reads the new type back from it, so it
    // does not itself change the layout.
    void OnViewerLayoutChanged();
    void UpdateViewerLayoutFromSettings();
    // Counts towards the frame rate only when viewerRefreshRateFpsOverride is on.
    void OnViewerPaintingFinished();
    void CycleViewerBackground();
    void SetViewerBackground(ViewerBackgroundType backgroundType);
    void ToggleViewerOverlay();
    void SetViewerOverlayDrawable(ViewerOverlayDrawable drawable);
    void RepaintViewerOverlay(bool resetImage);
    void UpdateCustomOverlay(bool resetImage);
    void OnViewerOverlayDrawableChanged(ViewerOverlayDrawable drawable);
    // The time must be in the same unit as the frames' start and end times, as it is compared with
    // them directly.
    void UpdateViewportFrames(int64_t playbackTime);
    // The three frames replace the cached ones together, nulls included, so a missing neighbour
    // must be passed as null and does not keep the old one.
    void UpdateVideoFrameCache(int viewportIndex, VideoFramePtr current, VideoFramePtr previous,
                               VideoFramePtr next);
    // Covers playback positions where the primary output shows no picture, so that their bookmarks
    // still appear.
    void UpdateNoVideoFrameBookmarks(int playbackFrame);
    // Has to run before the output's timeline is deleted, because cached frames point to it.
    void ClearBookmarks(int viewportIndex);
    void SetImageAlpha(int viewportIndex, float alpha);
    void ToggleTransparency();
    void SetWipeEnabled(bool enable);
    void ResetWipePositionAndRotation();
    void UpdateEyeDropperColor(QPoint point);
    void SetHorizontalFlipEnabled(bool enable);
    void SetVerticalFlipEnabled(bool enable);
    void RotateClockwise();
    void RotateCounterClockwise();
    void ResetFlipAndRotate();
    void SetPanAndZoom(QPointF pan, float zoom, bool enable, bool update);
    void SetPanAndZoom(QPointF pan, float zoom, bool enable);
    void ResetPanAndZoom(bool update);
    void ResetPanAndZoom();
    void ZoomIn();
    void ZoomOut();
    void PanInDirection(int direction);
    bool PanAndZoomEnabled() const { return panZoomEnabled; }
    // Returns this widget's copy. After a timeline change it still belongs to the old timeline
    // until the next frame is shown.
    QPointF PanInterpolation() const { return panInterpolation; }
    float ZoomFactor() const { return zoomFactor; }
    void SetAnnotationDrawingEnabled(bool enable);
    void SetAnnotationVisiblity(AnnotationVisibility visibility);
    void UpdateAnnotationOverlayVisibility();
    void SetAnnotationActiveLayer(AnnotationLayer layer);
    void SetAnnotationBackgroundColor(QColor color);
    void SetAnnotationBackgroundOpacity(int opacity);
    void ToggleAnnotationBackgroundOpacity();
    void AppendToAnnotationStroke(QPoint p);
    void AppendToAnnotationStrokeFromTablet(QPoint p);
    void UndoAnnotation();
    void RedoAnnotation();
    void ClearLayerAnnotations(AnnotationLayer layer);
    void ClearActiveLayerAnnotations();
    void CutAnnotations();
    void CopyAnnotations();
    void PasteAnnotations();
    void SetEyedropperEnabled(bool enable);
    void OnEyeDropperEnabledChanged(bool enabled);
    void SetHoldAnnotationFramesEnabled(bool enable);
    void SetGhostingEnabled(bool enable);
    void UpdateGhostingVisibility();
    void UpdateGhostingProperties();
    void OnActiveAnnotationToolChanged(AnnotationToolType tool);
    void OnActiveAnnotationLayerChanged(AnnotationLayer layer);
    void OnBackgroundOpacityChanged(int opacity);
    void UpdateAnnotationStrokeText(QString text);
    void EndAnnotationStroke();
    void OnPlaybackStateChanged();
    // Shows zero at once and lets the next frame during playback start a new measurement.
    void ResetFps();
    void OnLoopDelayActiveStateChanged();
    void ApplyPanAndZoom();
    void UpdateCursor();

signals:
    void OpenUrlsInViewerRequested(QList<QUrl> urls, int viewportIndex, int viewportCount, bool autoPlay);
    void OpenTimelinesInViewerRequested(QList<QUuid> timelineIds, int viewportIndex, bool autoPlay);
    void OpenFolderInViewerRequested(QUuid folderId, int viewportIndex, bool autoPlay);
    void OpenProjectRequested(QString projectPath);
    void TogglePlayPauseRequested();
    void SeekPreviousFrameRequested();
    void SeekNextFrameRequested();
    // Sent last in OnViewerLayoutChanged, after guides and wipe have been switched off where the
    // layout needs it and the annotation overlay has been moved.
    void ViewerLayoutChanged(ViewerLayoutType layoutType);
    void ViewerBackgroundChanged(ViewerBackgroundType backgroundType);
    void ViewerTransparencyChanged(float alpha);
    void ViewerOverlayDrawableChanged(ViewerOverlayDrawable drawable);
    void ViewerWipeStateChanged(bool enable);
    void EyeDropperEnabledChanged(bool enabled);
    void AnnotationVisibilityChanged(AnnotationVisibility visibility);
    void AnnotationActiveLayerChanged(AnnotationLayer layer);
    void AnnotationBackgroundOpacityChanged(int opacity);
    // Also sent when a new timeline's stored setting is loaded, so controls must expect it without
    // a user action.
    void HoldAnnotationFramesChanged(bool enable);
    void AnnotationGhostingChanged(bool enable);
    void AnnotationToolChangeRequested(AnnotationToolType tool);
    void AnnotationToolColorChangeRequested(QColor color);
    void HoldAnnotationFramesEnabledChanged(bool enable);
    void FrameScrubTempPause(bool enable);
    // Sent only for the primary timeline's output. The frame can be null, and the primary-frame
    // values in UiGlobals are already updated when it goes out.
    void PrimaryVideoFrameChanged(std::shared_ptr<VideoFrame> frame);
    // A reset sends 0 with forceUpdate true; a measured rate comes about once a second during
    // playback with forceUpdate false.
    void FpsChanged(float fps, bool forceUpdate);
    void HwTimeControlOffsetChanged(QPoint offset);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void tabletEvent(QTabletEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    // Installed on the software renderer only, to keep the annotation overlay on viewport 0 as the
    // renderer resizes.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // What a drag carries, read once per event (ViewerWidgetDrop.cpp).
    struct DropData
    {
        enum Kind { None, Files, Timelines, Folder } kind = None;
        QList<QUrl> urls;  // Files: the media items
        QList<QUuid> ids;  // Timelines, Folder
    };

    // The one place that writes ShownSlot, which keeps the cache and the renderer in agreement
    // about what is on screen.
    void ShowViewportFrame(int i, const VideoFramePtr& frame);
    // Call it once per shown frame or finished paint, because each call counts as one frame.
    void UpdateFps();
    bool HasTimelineWithClips() const;
    void StoreAlphaQuantised(int viewportIndex, float alpha);
    float QuantiseAlpha(float alpha, int viewportIndex);

    // Input helpers (ViewerWidgetInput.cpp).
    bool TimeBarsTakePress(QMouseEvent* event);
    bool TimeBarsTakeRelease(QMouseEvent* event);
    bool TimeBarsTakeMove(QMouseEvent* event);
    bool OverInViewerTimeBar(QPoint p) const;
    void PauseForScrubbing();
    void ShowTextToolPopup();
    void ScrubTo(QPoint globalPosition, Qt::KeyboardModifiers modifiers);
    void ZoomStep(bool in);

    // Drop helpers (ViewerWidgetDrop.cpp).
    DropData ReadDropData(const QMimeData* mime) const;
    void UpdateDropLabels(QPoint position, bool control, bool alt);

    // Points to the same object as either glViewer or softwareViewer; the constructor sets one of
    // those and leaves the other null. The renderer is a child widget, so Qt's parent ownership
    // deletes it.
    ViewerBase* renderer = nullptr;
    OpenGLViewer* glViewer = nullptr;         // the renderer, when it is the OpenGL one
    SoftwareViewer* softwareViewer = nullptr; // the renderer, when it is the software one
    ViewerOverlay* viewerOverlay = nullptr;
    AnnotationsOverlay* annotationsOverlay = nullptr;
    ProjectManager* projectManager = nullptr;
    // Null when there is no project manager, so uses of it must be guarded.
    AvManager* avManager = nullptr;
    PlaybackControlWidget* playbackControlWidget = nullptr;
    // What the OpenGL renderer paints for the annotation overlay and the bars.
    std::unique_ptr<InViewerAnnotations> inViewerAnnotations;
    // Null with the software renderer, and with OpenGL when the matching time control was not
    // given.
    std::unique_ptr<InViewerTimeBar> inViewerGlobalBar;
    std::unique_ptr<InViewerTimeBar> inViewerRangeBar;
    GlobalTimeControlWidget* globalTimeControl = nullptr;
    RangeTimeControlWidget* rangeTimeControl = nullptr;
    // Not owned and may be null.
    Timeline* primaryTimeline = nullptr;
    // Set by SetPrimaryTimeline and cleared by ShowViewportFrame once the new timeline's view
    // settings are loaded. While it is true, the pan, zoom and hold values here may still be the
    // old timeline's.
    bool primaryTimelineChanged = false;
    // Null until an input thread is in use; the destructor stops it if it is still running.
    InputThreadManager* inputThreadManager = nullptr;
    TextToolPopup* textToolPopup = nullptr; // top-level, owned here
    AnnotationToolType activeAnnotationTool = AnnotationToolType::Pencil;
    int scrubAnchorX = 0;
    bool pressConsumed = false;
    bool panZoomEnabled = false;
    QPoint viewerOffset;
    // 1 is the unzoomed size, also used when there is no timeline.
    float zoomFactor = 1.0f;
    QPointF panInterpolation;
    QPoint lastPanPosition;
    QPoint panDelta;
    bool panning = false;
    QPoint zoomDragPosition;
    bool zoomDragging = false;
    bool annotationDrawingEnabled = false;
    bool controlScrub = false;
    bool strokeActive = false;
    bool tabletActive = false;
    AnnotationVisibility annotationVisibility = AnnotationVisibility::OffDuringPlayback;
    bool holdAnnotationFrames = false;
    // What the user chose, not what is drawn: the overlay is given this value combined with
    // playback being stopped.
    bool ghostingEnabled = false;
    bool wipeEnabled = false;
    bool wipeHandleDragging = false;
    bool wipeRotating = false;
    int dropItemCount = 0;
    QString dropProjectFileName;
    // Indexed by output, then by FrameSlot. ShownSlot holds its own reference, so the picture on
    // screen stays alive after the other three slots have moved on or been cleared.
    std::array<std::array<VideoFramePtr, SlotCount>, cacheOutputCount> frameCache;
    bool controlKeyPressed = false;
    QCursor annotationCursor;
    QCursor rotateCursor;
    // Its validity doubles as the flag for a running measurement: invalid means that the next
    // frame during playback starts one.
    QElapsedTimer fpsTimer;
    bool globalTimeControlPressed = false;
    bool globalTimeControlContextPressed = false;
    bool rangeTimeControlPressed = false;
    bool rangeTimeControlContextPressed = false;
    // Single-shot with a zero interval, so it runs out once the events already waiting have had
    // their turn.
    QTimer moveThrottleTimer;
};
