#pragma once

#include "engine/EngineTypes.h"
#include "engine/ExportProperties.h"
#include "engine/SnapshotProperties.h"
#include "engine/PlaybackTypes.h"
#include "ui/controls/ViewerTypes.h"
#include "ui/mainwindow/ExportRunState.h"
#include "ui/viewer/AnnotationTypes.h"

#include <QImage>
#include <QList>
#include <QPointF>
#include <QSize>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <QWidget>

class AnnotationOptionsWidget;
class AnnotationToolsWidget;
class AvManager;
class EditCustomOverlayDialog;
class ExportDialog;
class GlobalTimeControlWidget;
class GoToFrameWidget;
class KeyBindingManager;
class MayaToolsDialog;
class PlaybackControlWidget;
class HudOptionsWidget;
class PlaybackOptionsWidget;
class PopUpWidget;
class ProjectManager;
class QHBoxLayout;
class QVBoxLayout;
class RangeTimeControlWidget;
class SnapshotManager;
class TimeControlBaseWidget;
class TimeControlFrameOffsetOverrideWidget;
class ToolsDisplayWidget;
class ViewerControlsWidget;
class ViewerOverlayOptionsWidget;
class ViewerWidget;

// The main window's central widget: the viewer with every control strip
// around it (the two time bars, the transport, the playback options, the
// tools display, the viewer controls and the two annotation bars). It lays
// them out, wires them to each other, to the engine and to the project, and
// offers the window's actions one slot per command, each forwarding to the
// strip or the viewer that owns the behaviour.
//
// Construction and layout: MonitorPanel.cpp; the connection table:
// MonitorPanelWiring.cpp; the command slots: MonitorPanelCommands.cpp; the
// overlay options pop-up and the custom overlay editor it hosts:
// MonitorPanelOverlays.cpp; exports and snapshots: MonitorPanelExport.cpp;
// the other pop-ups and hosted dialogs: MonitorPanelPopUps.cpp.
//
// GUI thread only. Settings values read and written here are GUI-thread
// values (app/Settings.h).
class MonitorPanel : public QWidget
{
    Q_OBJECT

public:
    MonitorPanel(ProjectManager* projectManager, KeyBindingManager* keyBindings, QWidget* parent);
    ~MonitorPanel() override;

    // ---- accessors for the main window ----
    GlobalTimeControlWidget* GlobalTimeControl() const { return globalTimeControl; }
    bool GlobalTimeControlVisible() const;
    bool RangeTimeControlVisible() const;
    bool PlaybackControlsVisible() const;
    bool ViewerControlsVisible() const;
    bool AnnotationDrawingEnabled() const;
    bool GhostingEnabled() const;
    bool HoldAnnotationFramesEnabled() const;
    bool MediaInfoVisible() const;
    int CurrentDisplayedFrame() const;
    int DisplayedRangeStartFrame() const;
    int DisplayedRangeEndFrame() const;
    int TimeControlFrameOffsetOverride() const;
    bool TimeControlFrameOffsetOverrideEnabled() const;
    BookmarkFilterType BookmarkFilter() const;
    ViewerLayoutType CurrentViewerLayoutType() const;
    ViewerOverlayDrawable CurrentOverlayDrawable() const;
    QSize ViewerSize() const;
    void PrimaryImageSize(int* width, int* height) const;
    float ViewerTransparency() const;
    void RefreshViewerOverlay();
    void SetControlKeyPressed(bool pressed);

    // True while a viewer capture renders frames on the GUI thread (it pumps
    // events; the window defers instance messages meanwhile).
    bool IsCaptureRunning() const { return exportRun.capturing; }
    // The window's close asks this first. While an export runs it is
    // cancelled; true means the close must wait (a capture is under way and
    // has to return first: the window is closed again once the export has
    // ended); false means go on (an engine export has been waited for).
    bool HoldCloseForExport();

    // The children, for the window's tests and the benchmark.
    ViewerWidget* Viewer() const { return viewer; }
    RangeTimeControlWidget* RangeTimeControl() const { return rangeTimeControl; }
    PlaybackControlWidget* PlaybackControls() const { return playbackControls; }
    PlaybackOptionsWidget* PlaybackOptions() const { return playbackOptions; }
    ToolsDisplayWidget* ToolsDisplay() const { return toolsDisplay; }
    ViewerControlsWidget* ViewerControls() const { return viewerControls; }
    AnnotationToolsWidget* AnnotationTools() const { return annotationTools; }
    AnnotationOptionsWidget* AnnotationOptions() const { return annotationOptions; }
    QVBoxLayout* TimeBarColumn() const { return timeBarColumn; }
    EditCustomOverlayDialog* CustomOverlayEditor() const { return customOverlayEditor; }
    MayaToolsDialog* MayaTools() const { return mayaToolsDialog; }

signals:
    void OpenUrlsRequested(QList<QUrl> urls, int viewportIndex, int viewerCount, bool autoPlay);
    void OpenTimelinesRequested(QList<QUuid> timelineItemIds, int viewportIndex, bool autoPlay);
    void OpenFolderRequested(QUuid folderId, int viewportIndex, bool autoPlay);
    void OpenProjectRequested(QString projectPath);
    void TimeControlDisplayFrameChanged();
    void BookmarkSeeked();
    void ToggleSideBarRequested();
    void ToggleNotesSideBarRequested();
    void ToggleFullscreenRequested();
    void AnnotationToolbarVisibilityChanged(bool visible);
    void ViewerResizeRequested(int width, int height);
    void ExportLogMsgReceived(const QString& text, ExportLoggingMsgType msgType, bool isErrorMsg);
    void SnapshotExportImageChanged(QImage image);
    // The running export has ended (after EndExportProcess's last step).
    void ExportProcessEnded();

public slots:
    void UpdateKeyBindings();
    void ToggleTimeControlPosition(TimeControlBaseWidget* timeControlWidget);

    // ---- playback ----
    void TogglePlayPause();
    void TogglePlayPauseBookmarksOnly();
    void PlayForwards();
    void PlayBackwards();
    void Pause();
    void UpdateSteppedPlaybackState();
    void SetPlaybackSpeed(float playbackSpeed);
    void SetPlaybackSpeedBySender();
    void IncreasePlaybackSpeed();
    void DecreasePlaybackSpeed();
    void SetLoopState(LoopState loopState);
    void SetLoopStateBySender();
    void ToggleLoopState();
    void ToggleLoopDelayEnabled();
    void IncreaseVolume();
    void DecreaseVolume();
    void ToggleMute();
    void SetFullscreenState(bool fullscreen);

    // ---- seeking and stepping ----
    void SeekTimelineStart();
    void SeekTimelineEnd();
    void SeekRangeStart();
    void SeekRangeEnd();
    void FrameStepBackward();
    void FrameStepForward();
    void MultiFrameStepBackward();
    void MultiFrameStepForward();
    void SeekPreviousEdit();
    void SeekNextEdit();
    void SeekPreviousBookmark();
    void SeekNextBookmark();
    void ToggleCycleBookmarksInRange();

    // ---- playback range and frame offset ----
    void SetPlaybackRangeByFrame(int frameStart, int frameEnd);
    void RangeStartToCurrent();
    void RangeEndToCurrent();
    void ResetRange();
    void SetRangeToPreviousRangeBookmark();
    void SetRangeToNextRangeBookmark();
    void SetTimeControlFrameOffsetOverride(int offsetValue, bool offsetEnabled);
    void ToggleTimeControlFrameOffsetOverride();
    void ResetTimeControlFrameOffsetOverride();

    // ---- bookmarks ----
    void ToggleBookmark();
    void ToggleRangeBoomark();
    void CutBookmark();
    void CopyBookmark();
    void PasteBookmark();
    void RemoveEmptyBookmarks();
    void RemoveBookmarks();
    void RemoveBookmarksInRange();
    void RemoveRangeBookmarks();
    void ClearAllBookmarks();
    void SetBookmarkFilter(BookmarkFilterType filterType);
    void SetBookmarkFilterBySender();
    void CycleBookmarkFilters();

    // ---- viewer layout, overlays, background, transparency, HUD ----
    void ResizeViewer(float scale);
    void SetViewerLayout(int rows, int columns, int stackHeight);
    void SetViewerLayoutByType(ViewerLayoutType layoutType);
    void ToggleViewerLayoutBySender();
    void ToggleViewerOverlay();
    void SetViewerOverlayDrawable(ViewerOverlayDrawable drawable);
    void SetViewerOverlayDrawableStateBySender();
    void ToggleViewerTransparency();
    void SetViewerTransparencyBySender();
    void CycleViewerBackground();
    void SetViewerBackgroundBySender();
    void ToggleHudVisibility();
    void SetMediaInfoVisible(bool visible);
    void ToggleMediaInfoVisibility();
    void SetHorizontalFlipEnabled(bool enable);
    void SetVerticalFlipEnabled(bool enable);
    void RotateClockwise();
    void RotateCounterClockwise();
    void ResetFlipAndRotate();
    void ToggleABWipe();
    void ResetABWipe();
    void SetPanAndZoom(QPointF panInterp, float zoomFactor, bool enabled);
    void ZoomIn();
    void ZoomOut();
    void PanInDirection();
    void TogglePanAndZoom();
    void ResetPanAndZoom();

    // ---- annotations ----
    void SetAnnotationVisibility(AnnotationVisibility visibility);
    void SetAnnotationVisibilityBySender();
    void SetAnnotationToolBySender();
    void SetEyedropperEnabled(bool enable);
    void ToggleEyedropper();
    void IncreaseAnnotationToolSize();
    void DecreaseAnnotationToolSize();
    void ToggleHoldAnnotationFrames();
    void ToggleGhosting();
    void ToggleActiveLayer();
    void ClearForegroundLayer();
    void ClearBackgroundLayer();
    void ClearActiveLayer();
    void ToggleAnnotationBackgroundOpacity();
    void SetAnnotationBackgroundOpacityBySender();
    void SelectAnnotationBackgroundFillColor();
    void RemoveFgAnnotations();
    void UndoAnnotation();
    void RedoAnnotation();

    // ---- control-strip visibility ----
    void SetGlobalTimeControlVisible(bool visible, bool ignoreTimelineCheck = false);
    void SetRangeTimeControlVisible(bool visible, bool ignoreTimelineCheck = false);
    void ToggleGlobalTimeControlVisible();
    void ToggleRangeTimeControlVisible();
    void SwapTimeControls();
    void SetPlaybackControlsVisible(bool visible);
    void TogglePlaybackControlsVisible();
    void SetViewerControlsVisible(bool visible);
    void ToggleViewerControlsVisibility();
    void SetAnnotationToolbarVisible(bool visible);
    void ToggleAnnotationToolbarVisibility();

    // ---- hosted overlay tools (MonitorPanelOverlays.cpp) ----
    void ShowViewerOverlayOptionsPopUp();
    void ShowEditCustomOverlayDialog();

    // ---- export and snapshots (MonitorPanelExport.cpp) ----
    void ShowExportDialog();
    void ExportToFile(ExportProperties properties);
    void CancelExport();
    void BeginExportProcess();
    void EndExportProcess();
    void LogExportMsg(const QString& text, ExportLoggingMsgType msgType, bool isErrorMsg);
    void SnapshotToClipboard();
    void SnapshotToFolder();
    void AdvancedSnapshot(SnapshotProperties properties);
    void UpdateSnapshotExportImage();
    void SetSnapshotProgress(float progress);

    // ---- other pop-ups and hosted dialogs (MonitorPanelPopUps.cpp) ----
    void ShowGoToFramePopUp();
    void ShowTimeControlFrameOffsetPopup();
    void ShowHudOptionsPopUp();
    void ShowCustomPlaybackSpeedPopUp();
    void ShowLoopOptionsPopUp();
    void ShowMayaToolsDialog();
    void GoToFrame(int displayedFrame);

private:
    void CreateWidgets(KeyBindingManager* keyBindings);
    void ApplyInitialVisibility();
    void CreateLayout();
    void CreateConnections(); // MonitorPanelWiring.cpp
    void CreateOverlayOptions(); // MonitorPanelOverlays.cpp
    // Exports (MonitorPanelExport.cpp).
    SnapshotManager* Snapshots();
    void FailExport(const QString& text);
    void RunViewerCapture();
    int ViewerExport(const SnapshotProperties& snapshot);
    // Pop-ups (MonitorPanelPopUps.cpp).
    PopUpWidget* MakePopUp(const QString& title, QWidget* content);
    void ShowCentered(PopUpWidget* popUp);
    QPoint CenterIn(const QWidget* strip) const;
    // A bar is a widget only with software rendering; with the OpenGL
    // renderer the viewer draws it and the flag only runs its cache timer.
    void ApplyTimeControlVisibility(TimeControlBaseWidget* bar, bool visible);
    void ApplyTimeControlPositions();
    void ShowAnnotationBars(bool visible);
    void ApplyPlaybackControlsVisible();

    ProjectManager* projectManager;
    AvManager* avManager;
    QWidget* window;
    ViewerWidget* viewer = nullptr;
    ViewerControlsWidget* viewerControls = nullptr;
    GlobalTimeControlWidget* globalTimeControl = nullptr;
    RangeTimeControlWidget* rangeTimeControl = nullptr;
    PlaybackControlWidget* playbackControls = nullptr;
    PlaybackOptionsWidget* playbackOptions = nullptr;
    ToolsDisplayWidget* toolsDisplay = nullptr;
    AnnotationToolsWidget* annotationTools = nullptr;
    AnnotationOptionsWidget* annotationOptions = nullptr;
    QVBoxLayout* outerLayout = nullptr;
    QVBoxLayout* timeBarColumn = nullptr;
    QHBoxLayout* transportRow = nullptr;
    ViewerOverlayOptionsWidget* overlayOptions = nullptr; // in the viewer controls' pop-up
    EditCustomOverlayDialog* customOverlayEditor = nullptr; // first use
    ExportDialog* exportDialog = nullptr;       // first show
    SnapshotManager* snapshotManager = nullptr; // first use
    ExportRunState exportRun;                   // the running export
    PopUpWidget* goToFramePopUp = nullptr;      // pop-ups: first use
    GoToFrameWidget* goToFrameWidget = nullptr;
    PopUpWidget* frameOffsetPopUp = nullptr;
    TimeControlFrameOffsetOverrideWidget* frameOffsetWidget = nullptr;
    PopUpWidget* hudOptionsPopUp = nullptr;
    HudOptionsWidget* hudOptionsWidget = nullptr;
    // First use; outlives the panel briefly: the destructor drops its
    // connection to Maya and leaves it to deleteLater.
    MayaToolsDialog* mayaToolsDialog = nullptr;
};
