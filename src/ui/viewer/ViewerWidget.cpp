/*
 * Builds the viewer's widget stack, connects it to the engine and decides which decoded frame each
 * viewport shows. Engine signals fill a small cache per output, and both a new current frame and a
 * moving playback time lead to ShowViewportFrame, which hands the frame to the renderer and brings
 * annotations, pan and zoom and the primary-frame state into line with it. A timeline change is
 * split in two: the overlays switch at once, while the view settings wait for the next frame
 * shown. The frame rate is measured from either shown frames or finished paints, depending on a
 * setting.
 */
#include "ui/viewer/ViewerWidget.h"

#include "app/Settings.h"
#include "engine/AvManager.h"
#include "media/StreamInfo.h"
#include "project/ProjectManager.h"
#include "timeline/Timeline.h"
#include "ui/controls/GlobalTimeControlWidget.h"
#include "ui/controls/IconImage.h"
#include "ui/controls/RangeTimeControlWidget.h"
#include "ui/controls/UiGlobals.h"
#include "ui/viewer/AnnotationsOverlay.h"
#include "ui/viewer/InViewerAdapters.h"
#include "ui/viewer/InputThreadManager.h"
#include "ui/viewer/OpenGLViewer.h"
#include "ui/viewer/SoftwareViewer.h"
#include "ui/viewer/TextToolPopup.h"
#include "ui/viewer/ViewerOverlay.h"

#include <QPixmap>
#include <QResizeEvent>

#include <algorithm>

namespace {

// The frame-rate measurement, one for the whole process (GUI thread only).
struct FpsWindow
{
    // Frames counted since the window began. It is divided into the time on the widget's fpsTimer,
    // while windowTimer only decides when a window is long enough.
    int frameCount = 0;
    int64_t lastNs = 0;
    // The unsmoothed rate of the previous window; 0 means there is none yet, so the next result is
    // not averaged.
    double lastFps = 0.0;
    QElapsedTimer windowTimer;
};
FpsWindow fpsWindow;

// The hotspot is the middle of the image. If the icon can't be loaded, the result is a
// default-constructed cursor, so callers need no check.
QCursor CursorFromIcon(const QString& name)
{
    const QImage image = IconImage(name);
    if (image.isNull())
        return QCursor();
    return QCursor(QPixmap::fromImage(image), image.width() / 2, image.height() / 2);
}

} // namespace

// Order matters here: both overlays exist before the renderer, because the OpenGL renderer takes
// them or their adapters as arguments and both renderers are connected to them. The project
// manager and both time controls may be null; what depends on them is then not created or
// connected.
ViewerWidget::ViewerWidget(ProjectManager* projectManager, GlobalTimeControlWidget* globalTimeControl,
                           RangeTimeControlWidget* rangeTimeControl,
                           PlaybackControlWidget* playbackControl, QWidget* parent)
    : QWidget(parent),
      projectManager(projectManager),
      avManager(projectManager ? projectManager->GetAvManager() : nullptr),
      playbackControlWidget(playbackControl),
      globalTimeControl(globalTimeControl),
      rangeTimeControl(rangeTimeControl)
{
    moveThrottleTimer.setSingleShot(true);
    // A zero interval on a single-shot timer fires once, as soon as control is back in the event
    // loop.
    moveThrottleTimer.setInterval(0);

    setMinimumSize(300, 200);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setAcceptDrops(true);
    setMouseTracking(true);
    setAttribute(Qt::WA_TabletTracking);

    viewerOverlay = new ViewerOverlay(avManager, this);
    connect(viewerOverlay, &ViewerOverlay::OverlayDrawableChanged, this,
            &ViewerWidget::OnViewerOverlayDrawableChanged);
    connect(viewerOverlay, &ViewerOverlay::EyeDropperColorUpdateRequired, this,
            &ViewerWidget::UpdateEyeDropperColor);
    connect(viewerOverlay, &ViewerOverlay::EyeDropperEnabledChanged, this,
            &ViewerWidget::OnEyeDropperEnabledChanged);

    annotationsOverlay = new AnnotationsOverlay(avManager, 0, this);
    connect(viewerOverlay, &ViewerOverlay::WipeMaskChanged, annotationsOverlay,
            &AnnotationsOverlay::SetWipeMask);
    connect(viewerOverlay, &ViewerOverlay::WipePositionChanged, annotationsOverlay,
            &AnnotationsOverlay::SetWipePosition);
    connect(annotationsOverlay, &AnnotationsOverlay::ActiveLayerChanged, this,
            &ViewerWidget::OnActiveAnnotationLayerChanged);
    connect(annotationsOverlay, &AnnotationsOverlay::BackgroundOpacityChanged, this,
            &ViewerWidget::OnBackgroundOpacityChanged);
    if (projectManager) {
        // Direct: a new record must be in place when the request returns.
        connect(annotationsOverlay, &AnnotationsOverlay::InsertFrameBookmarkRequested, projectManager,
                &ProjectManager::InsertFrameBookmark, Qt::DirectConnection);
        connect(annotationsOverlay, &AnnotationsOverlay::CutAnnotationRequested, projectManager,
                &ProjectManager::CutAnnotation, Qt::DirectConnection);
        connect(annotationsOverlay, &AnnotationsOverlay::UndoCleanChanged, projectManager,
                &ProjectManager::OnUndoCleanChanged);
    }

    // The setting is read here to pick the renderer, and the choice then holds for this widget's
    // lifetime. Code that must tell the two apart later can test glViewer for null.
    if (settings::hardwareRenderingEnabled) {
        inViewerAnnotations = std::make_unique<InViewerAnnotationsAdapter>(annotationsOverlay);
        if (globalTimeControl)
            inViewerGlobalBar = std::make_unique<InViewerTimeBarAdapter>(globalTimeControl);
        if (rangeTimeControl)
            inViewerRangeBar = std::make_unique<InViewerTimeBarAdapter>(rangeTimeControl);
        // The adapters are passed as raw pointers and stay owned by this widget. get() on an
        // adapter that was not made gives null, which is how the renderer learns that a bar is
        // absent.
        glViewer = new OpenGLViewer(viewerOverlay, inViewerAnnotations.get(), inViewerGlobalBar.get(),
                                    inViewerRangeBar.get(), this);
        renderer = glViewer;
        connect(glViewer, &OpenGLViewer::ViewportImageDisplaySizeChanged, viewerOverlay,
                &ViewerOverlay::SetImageDisplayResolution);
        connect(glViewer, &OpenGLViewer::ViewerLayoutChanged, this, &ViewerWidget::OnViewerLayoutChanged);
        connect(glViewer, &OpenGLViewer::PanZoomUpdateRequested, this, &ViewerWidget::ApplyPanAndZoom);
        connect(glViewer, &OpenGLViewer::PaintingFinished, this, &ViewerWidget::OnViewerPaintingFinished);
        connect(viewerOverlay, &ViewerOverlay::WipeMaskChanged, glViewer, &OpenGLViewer::SetWipeMask);
        connect(glViewer, &OpenGLViewer::ViewportImageDisplaySizeChanged, annotationsOverlay,
                [this](float w, float h, int viewport) {
                    // The size arrives as floats and the fraction is cut off, so 719.9 becomes
                    // 719.
                    annotationsOverlay->OnViewportImageDisplaySizeChanged(int(w), int(h), viewport);
                });
        // The hidden painters ask the renderer for their repaints.
        connect(viewerOverlay, &ViewerOverlay::UpdateRequested, glViewer, &OpenGLViewer::UpdateViewer);
        connect(annotationsOverlay, &AnnotationsOverlay::UpdateRequested, glViewer,
                &OpenGLViewer::UpdateViewer);
        if (globalTimeControl)
            connect(globalTimeControl, &TimeControlBaseWidget::UpdateRequested, glViewer,
                    &OpenGLViewer::UpdateViewer);
        if (rangeTimeControl)
            connect(rangeTimeControl, &TimeControlBaseWidget::UpdateRequested, glViewer,
                    &OpenGLViewer::UpdateViewer);
    } else {
        softwareViewer = new SoftwareViewer(this);
        renderer = softwareViewer;
        connect(softwareViewer, &SoftwareViewer::ViewportImageDisplaySizeChanged, viewerOverlay,
                &ViewerOverlay::SetImageDisplayResolution);
        connect(softwareViewer, &SoftwareViewer::ViewerLayoutChanged, this,
                &ViewerWidget::OnViewerLayoutChanged);
        connect(softwareViewer, &SoftwareViewer::PaintingFinished, this,
                &ViewerWidget::OnViewerPaintingFinished);
        connect(viewerOverlay, &ViewerOverlay::WipeMaskChanged, softwareViewer,
                &SoftwareViewer::SetWipeMask);
        // The annotation overlay covers viewport 0 at every renderer size.
        softwareViewer->installEventFilter(this);
        connect(softwareViewer, &SoftwareViewer::ViewportImageDisplaySizeChanged, annotationsOverlay,
                [this](float w, float h, int viewport) {
                    annotationsOverlay->OnViewportImageDisplaySizeChanged(int(w), int(h), viewport);
                });
    }

    // Starts with a single viewport. This comes after the connections above, so a signal raised by
    // it finds its receivers.
    renderer->SetLayoutGrid(1, 1, 1);
    annotationsOverlay->raise();
    // Raised last, so the viewer overlay lies above the annotation overlay, which lies above the
    // renderer.
    viewerOverlay->raise();
    // With OpenGL the overlays are painted inside the renderer's own picture, so as widgets they
    // stay hidden; showing them would draw them a second time.
    if (glViewer) {
        annotationsOverlay->hide();
        viewerOverlay->hide();
    }

    annotationCursor = CursorFromIcon(QStringLiteral(":/icons/annotation_cursor.png"));
    rotateCursor = CursorFromIcon(QStringLiteral(":/icons/rotate_cursor.png"));

    // Without an engine none of these are connected, and the viewer shows only what its methods
    // are called with directly.
    if (avManager) {
        connect(avManager, &AvManager::PrimaryTimelineChanged, this,
                [this](Timeline* timeline, bool) { SetPrimaryTimeline(timeline); });
        connect(avManager, &AvManager::PlaybackTimeChanged, this, &ViewerWidget::UpdateViewportFrames);
        connect(avManager, &AvManager::PlaybackFrameChanged, this,
                &ViewerWidget::UpdateNoVideoFrameBookmarks);
        connect(avManager, &AvManager::VideoFrameChanged, this, &ViewerWidget::UpdateVideoFrameCache);
        connect(avManager, &AvManager::TimelineDecodingEnded, this, &ViewerWidget::ClearBookmarks);
        connect(avManager, &AvManager::PlaybackStateChanged, this,
                [this](bool, bool) { OnPlaybackStateChanged(); });
        connect(avManager, &AvManager::SeekInProgress, this, &ViewerWidget::ResetFps);
        connect(avManager, &AvManager::LoopDelayActiveStateChanged, this,
                &ViewerWidget::OnLoopDelayActiveStateChanged);
    }
    if (projectManager)
        connect(projectManager, &ProjectManager::ProjectLoadCompleted, this,
                &ViewerWidget::UpdateViewerLayoutFromSettings);
}

// The input thread is stopped first, while the members and child widgets still exist.
ViewerWidget::~ViewerWidget()
{
    if (inputThreadManager && inputThreadManager->IsRunning())
        inputThreadManager->Stop();
    delete textToolPopup; // top-level, not a child
}

// The software renderer resizes when pan and zoom change it and when it is
// first shown; the annotation overlay follows viewport 0's rectangle. The
// rectangles are laid out for the new size here, before the renderer's own
// handler repeats that.
bool ViewerWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == softwareViewer && event->type() == QEvent::Resize) {
        const QSize size = static_cast<QResizeEvent*>(event)->size();
        renderer->ComputeViewportRects(size.width(), size.height(), 0);
        annotationsOverlay->setGeometry(renderer->ViewportRect(0));
    }
    // The event is passed on and not swallowed, so the renderer still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

// ---- accessors ----------------------------------------------------------------------

QSize ViewerWidget::ViewerSize() const
{
    return renderer->ViewerSize();
}

// Both pointers must be valid, since they are written without a check. With no engine or no
// primary output the size is 960 by 540, so callers have a usable aspect ratio before anything is
// loaded.
void ViewerWidget::PrimaryImageSize(int* width, int* height) const
{
    const int output = avManager ? avManager->GetPrimaryOutputId() : -1;
    if (output < 0) {
        *width = 960;
        *height = 540;
        return;
    }
    renderer->ViewportImageSize(output, width, height);
}

ViewerLayoutType ViewerWidget::CurrentLayoutType() const
{
    return renderer->CurrentLayoutType();
}

// Without force, the software path grabs this widget with its visible children, overlays included.
// With force or with hardware rendering, the image comes from the renderer.
QImage ViewerWidget::GrabViewerImage(bool force)
{
    if (!force && !settings::hardwareRenderingEnabled)
        return grab().toImage();
    return renderer->GrabViewerImage();
}

void ViewerWidget::UpdateViewportLayout()
{
    renderer->UpdateViewportLayout();
}

QWidget* ViewerWidget::GetRendererWidget() const
{
    if (glViewer)
        return glViewer;
    return softwareViewer;
}

// Only the output is range-checked, giving null outside 0..3; the slot must be below SlotCount.
std::shared_ptr<VideoFrame> ViewerWidget::CachedFrame(int output, FrameSlot slot) const
{
    if (output < 0 || output >= cacheOutputCount)
        return nullptr;
    return frameCache[output][slot];
}

float ViewerWidget::ImageAlpha(int viewportIndex) const
{
    return renderer->ViewportAlpha(viewportIndex);
}

bool ViewerWidget::HasTimelineWithClips() const
{
    return primaryTimeline && primaryTimeline->GetClipCount() > 0;
}

// ---- frame path ---------------------------------------------------------------------

void ViewerWidget::SetPrimaryTimeline(Timeline* timeline)
{
    // Stops a repeated announcement of the same timeline from reloading its stored pan and zoom
    // over the current view.
    if (timeline == primaryTimeline)
        return;
    primaryTimeline = timeline;
    // Pan, zoom and the hold setting are loaded by ShowViewportFrame with the next frame, so the
    // old picture does not jump to the new timeline's view.
    primaryTimelineChanged = true;
    viewerOverlay->SetPrimaryTimeline(timeline);
    viewerOverlay->SetImageDisplayResolution(float(renderer->ImageDisplayWidth()),
                                             float(renderer->ImageDisplayHeight()), 0);
    annotationsOverlay->SetPrimaryTimeline(timeline);
    annotationsOverlay->SetBackgroundAnnotation(timeline ? timeline->GetBackgroundAnnotation() : nullptr);
}

// Stores the neighbours for later and shows the current frame at once if it is a different object
// from the one shown. A null current frame replaces a shown one in the same way, while null after
// null does nothing.
void ViewerWidget::UpdateVideoFrameCache(int viewportIndex, VideoFramePtr current, VideoFramePtr previous,
                                         VideoFramePtr next)
{
    if (viewportIndex < 0 || viewportIndex >= cacheOutputCount)
        return;
    auto& entry = frameCache[viewportIndex];
    // Copied and not moved, because current is still needed for the comparison and the call below.
    entry[CurrentSlot] = current;
    entry[PreviousSlot] = std::move(previous);
    entry[NextSlot] = std::move(next);
    if (current != entry[ShownSlot])
        ShowViewportFrame(viewportIndex, current);
}

// Moves the viewports on between cache updates, by finding a cached frame whose time span contains
// the playback time. If a frame spanning 0 to 39 is shown and the next spans 40 to 79, a time of
// 45 shows the next one without waiting for the engine.
void ViewerWidget::UpdateViewportFrames(int64_t playbackTime)
{
    // During stepped playback the time does not pick frames; they change only as
    // UpdateVideoFrameCache delivers them.
    if (avManager && avManager->IsSteppedPlaybackActive())
        return;
    const int count = std::min(renderer->ViewportCount(), int(cacheOutputCount));
    for (int i = 0; i < count; ++i) {
        for (int s = CurrentSlot; s <= NextSlot; ++s) {
            const VideoFramePtr& frame = frameCache[i][s];
            if (!frame || frame == frameCache[i][ShownSlot])
                continue;
            // Both ends are inclusive. The end is loaded atomically because the decode thread may
            // still extend it.
            if (frame->frameStartTime > playbackTime || frame->frameEndTime.load() < playbackTime)
                continue;
            // A copy: showing it may replace the slot's reference.
            ShowViewportFrame(i, VideoFramePtr(frame));
        }
    }
}

// Both frame paths end here. ShownSlot is updated right after the renderer so that the same frame
// is not shown twice, and the frame may be null to clear a viewport.
void ViewerWidget::ShowViewportFrame(int i, const VideoFramePtr& frame)
{
    renderer->SetViewportFrame(i, frame);
    frameCache[i][ShownSlot] = frame;

    // The annotation overlay covers viewport 0, so only that viewport's frame selects the record.
    // A missing or empty frame, or one without a timeline, clears it so that no old drawing stays
    // over it.
    if (i == 0) {
        if (!frame || frame->isEmpty || !frame->timeline)
            annotationsOverlay->SetForegroundAnnotation(nullptr);
        else
            annotationsOverlay->SetForegroundAnnotation(frame->timeline->GetFrameBookmark(frame->frame));
    }

    // The deferred half of SetPrimaryTimeline, run by the first frame shown in any viewport. With
    // no timeline it falls back to the neutral view: no pan and a zoom of 1.
    if (primaryTimelineChanged) {
        if (primaryTimeline) {
            panZoomEnabled = primaryTimeline->IsPanZoomEnabled();
            panInterpolation = primaryTimeline->GetPanInterpolation();
            zoomFactor = primaryTimeline->GetZoomFactor();
        } else {
            panZoomEnabled = false;
            panInterpolation = QPointF(0.0, 0.0);
            zoomFactor = 1.0f;
        }
        ApplyPanAndZoom();
        holdAnnotationFrames = primaryTimeline && primaryTimeline->IsHoldAnnotationsEnabled();
        annotationsOverlay->SetHoldFramesEnabled(holdAnnotationFrames);
        emit HoldAnnotationFramesChanged(holdAnnotationFrames);
        primaryTimelineChanged = false;
    }

    // The globals are written before the signal goes out, so directly connected receivers read
    // values that belong to the frame they are given. An unknown file index is -1 and an unknown
    // picture type is 0.
    if (primaryTimeline && primaryTimeline->GetOutputId() == i) {
        const bool known = frame && frame->streamInfo;
        UiGlobals::primaryVideoFrameFileIndex = known ? frame->streamInfo->fileIndex : -1;
        UiGlobals::primaryVideoFramePictureTypeChar = frame ? frame->pictureType : char(0);
        // Counts shown frames here; with the override on, OnViewerPaintingFinished counts paints
        // instead, so an update is never counted in both places.
        if (!settings::viewerRefreshRateFpsOverride)
            UpdateFps();
        emit PrimaryVideoFrameChanged(frame);
    }
}

void ViewerWidget::UpdateNoVideoFrameBookmarks(int playbackFrame)
{
    if (!primaryTimeline)
        return;
    const int output = primaryTimeline->GetOutputId();
    if (output < 0 || output >= cacheOutputCount)
        return;
    const VideoFramePtr& shown = frameCache[output][ShownSlot];
    // Where no picture is shown there is no frame to lead to a bookmark, so it is looked up by the
    // playback frame. With a real picture ShowViewportFrame has already done this.
    if (!shown || shown->isEmpty)
        annotationsOverlay->SetForegroundAnnotation(primaryTimeline->GetFrameBookmark(playbackFrame));
}

// An output's decoding ended: its timeline may be deleted next, so the
// slots that could reach it are dropped (the picture on screen stays), and
// the annotation overlay lets go of its record when it shows that output.
void ViewerWidget::ClearBookmarks(int viewportIndex)
{
    if (viewportIndex >= 0 && viewportIndex < cacheOutputCount) {
        auto& entry = frameCache[viewportIndex];
        entry[CurrentSlot].reset();
        entry[PreviousSlot].reset();
        entry[NextSlot].reset();
    }
    if (viewportIndex == 0)
        annotationsOverlay->SetForegroundAnnotation(nullptr);
}

// ---- layouts ------------------------------------------------------------------------

void ViewerWidget::SetViewerLayout(int rows, int columns, int stackHeight)
{
    renderer->SetLayoutGrid(rows, columns, stackHeight);
}

void ViewerWidget::SetViewerLayoutByType(ViewerLayoutType layoutType)
{
    renderer->SetLayoutByType(layoutType);
}

void ViewerWidget::ToggleViewerLayout(ViewerLayoutType layoutType)
{
    renderer->ToggleLayoutType(layoutType);
}

void ViewerWidget::UpdateViewerLayoutFromSettings()
{
    renderer->ApplyStoredLayoutType();
}

// Comparing enum values relies on HSplit and the types after it being the ones that can't have a
// composition guide or wipe. A new layout type must be placed on the correct side of HSplit.
void ViewerWidget::OnViewerLayoutChanged()
{
    const ViewerLayoutType type = CurrentLayoutType();
    if (int(type) >= int(ViewerLayoutType::HSplit)) {
        viewerOverlay->SetOverlayDrawable(ViewerOverlayDrawable::None);
        SetWipeEnabled(false);
    }
    annotationsOverlay->setGeometry(renderer->ViewportRect(0));
    if (glViewer)
        annotationsOverlay->RecenterImage();
    emit ViewerLayoutChanged(type);
}

// ---- playback state and frame rate ---------------------------------------------------

void ViewerWidget::OnViewerPaintingFinished()
{
    if (settings::viewerRefreshRateFpsOverride)
        UpdateFps();
}

void ViewerWidget::OnPlaybackStateChanged()
{
    const bool playing = avManager && avManager->IsPlaying();
    // ghostingEnabled itself is not changed, so ghosting comes back by itself when playback stops.
    annotationsOverlay->SetGhostingEnabled(ghostingEnabled && !playing);
    UpdateAnnotationOverlayVisibility();
    // An invalid timer makes the next UpdateFps during playback start a new measurement, so paused
    // time is not counted.
    fpsTimer.invalidate();
    emit FpsChanged(0.0f, true);
}

// A seek would otherwise stretch the running window and show a rate that is too low.
void ViewerWidget::ResetFps()
{
    fpsTimer.invalidate();
    emit FpsChanged(0.0f, true);
}

void ViewerWidget::OnLoopDelayActiveStateChanged()
{
    renderer->UpdateViewer();
}

// The first call during playback only starts the timers; later calls count one frame each, and
// after more than a second the rate is published and a new window begins. Without a primary
// timeline each call during playback starts over, so nothing is published.
void ViewerWidget::UpdateFps()
{
    const bool playing = avManager && avManager->IsPlaying();
    if (fpsTimer.isValid() && primaryTimeline) {
        if (!playing) {
            fpsTimer.invalidate();
            emit FpsChanged(0.0f, true);
            return;
        }
        ++fpsWindow.frameCount;
        if (fpsWindow.windowTimer.isValid() && fpsWindow.windowTimer.elapsed() > 1000) {
            const double rate = primaryTimeline->GetFrameRateAtFrame(primaryTimeline->GetPlaybackFrame());
            fpsWindow.lastNs = fpsTimer.nsecsElapsed();
            fpsTimer.restart();
            // Average time per frame turned into a rate: 25 frames in 1.04 s give about 24.04.
            const double fps = 1e9 / (double(fpsWindow.lastNs) / fpsWindow.frameCount);
            // Averages with the last window only if that one ran above 95% of the nominal rate,
            // which steadies the display near full speed but lets a real drop show at once. One is
            // then added and the sum capped at the nominal rate: at 25 fps, windows of 24 and 24.2
            // give 24.1 and show 25, while a steady 15 shows 16.
            const double shown = (fpsWindow.lastFps > 0.0 && fpsWindow.lastFps > 0.95 * rate)
                                     ? (fpsWindow.lastFps + fps) * 0.5
                                     : fps;
            emit FpsChanged(float(std::min(rate, shown + 1.0)), false);
            // The raw value is kept, not the averaged one, so older windows don't linger in later
            // results.
            fpsWindow.lastFps = fps;
            fpsWindow.frameCount = 0;
            fpsWindow.lastNs = 0;
            fpsWindow.windowTimer.restart();
        }
    } else if (playing) {
        fpsWindow.frameCount = 0;
        fpsWindow.lastNs = 0;
        fpsWindow.lastFps = 0.0;
        fpsWindow.windowTimer.restart();
        fpsTimer.restart();
    }
}
