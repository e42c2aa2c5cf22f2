// The monitor panel's connections: the viewer, the strips, the time bars and
// the engine, one connect per line in the order of the panel's table.
#include "ui/mainwindow/MonitorPanel.h"

#include "engine/AvManager.h"
#include "project/ProjectManager.h"
#include "ui/controls/FlatButton.h"
#include "ui/controls/GlobalTimeControlWidget.h"
#include "ui/controls/PlaybackControlWidget.h"
#include "ui/controls/PlaybackOptionsWidget.h"
#include "ui/controls/RangeTimeControlWidget.h"
#include "ui/controls/ToolsDisplayWidget.h"
#include "ui/controls/ViewerControlsWidget.h"
#include "ui/viewer/AnnotationOptionsWidget.h"
#include "ui/viewer/AnnotationToolsWidget.h"
#include "ui/viewer/AnnotationsOverlay.h"
#include "ui/viewer/ViewerWidget.h"

// Run this once, after the child widgets are built: viewer, playbackOptions and toolsDisplay are
// dereferenced here. No connect asks for Qt::UniqueConnection, so a second run would double each
// connection, and a toggle slot called twice for one click would undo itself. The member-pointer
// form lets the compiler check that each slot can take its signal's arguments.
void MonitorPanel::CreateConnections()
{
    using VW = ViewerWidget;
    using VC = ViewerControlsWidget;
    using AT = AnnotationToolsWidget;
    using AO = AnnotationOptionsWidget;
    using GT = GlobalTimeControlWidget;
    using RT = RangeTimeControlWidget;
    using PC = PlaybackControlWidget;
    // The two bookmark connections below bind to the object returned here, so viewer must already
    // have its overlay; one created later would not be connected.
    AnnotationsOverlay* annotations = viewer->GetAnnotationsOverlay();

    // The strips learn the state from viewer's change signals, and their own requests go back to
    // viewer further down. A change made elsewhere, for example by a menu action, therefore
    // reaches the strip as well. An Update slot must not answer with a new request for the value
    // it was just given, or the two sides would call each other without end.
    connect(viewer, &VW::ViewerLayoutChanged, viewerControls, &VC::UpdateViewerLayout);
    connect(viewer, &VW::ViewerBackgroundChanged, viewerControls, &VC::UpdateViewerBackground);
    connect(viewer, &VW::ViewerTransparencyChanged, viewerControls, &VC::UpdateViewerTransparency);
    connect(viewer, &VW::ViewerOverlayDrawableChanged, viewerControls, &VC::UpdateViewerOverlayDrawable);
    connect(viewer, &VW::ViewerWipeStateChanged, viewerControls, &VC::UpdateWipeState);
    connect(viewer, &VW::AnnotationVisibilityChanged, annotationTools, &AT::UpdateAnnotationVisibility);
    connect(viewer, &VW::OpenUrlsInViewerRequested, this, &MonitorPanel::OpenUrlsRequested);
    connect(viewer, &VW::OpenTimelinesInViewerRequested, this, &MonitorPanel::OpenTimelinesRequested);
    connect(viewer, &VW::OpenFolderInViewerRequested, this, &MonitorPanel::OpenFolderRequested);
    connect(viewer, &VW::OpenProjectRequested, this, &MonitorPanel::OpenProjectRequested);
    connect(viewer, &VW::TogglePlayPauseRequested, this, &MonitorPanel::TogglePlayPause);
    connect(viewer, &VW::FrameScrubTempPause, playbackControls, &PC::SetLeftMousePauseEnabled);
    // Stepping from the viewer ends in the same two slots as the playback buttons below, so a
    // change to FrameStepBackward or FrameStepForward affects both.
    connect(viewer, &VW::SeekPreviousFrameRequested, globalTimeControl, &GT::FrameStepBackward);
    connect(viewer, &VW::SeekNextFrameRequested, globalTimeControl, &GT::FrameStepForward);
    connect(viewer, &VW::FpsChanged, globalTimeControl, &GT::SetFps);
    // One signal feeds both time bars; without the second connection rangeTimeControl would keep
    // its old offset while globalTimeControl moved on.
    connect(viewer, &VW::HwTimeControlOffsetChanged, globalTimeControl, &GT::SetHwMouseOffset);
    connect(viewer, &VW::HwTimeControlOffsetChanged, rangeTimeControl, &RT::SetHwMouseOffset);
    // This signal and the next differ only by "Enabled" in their names but drive different slots,
    // so neither line replaces the other.
    connect(viewer, &VW::HoldAnnotationFramesEnabledChanged, annotationTools, &AT::SetHoldFramesEnabled);
    connect(viewer, &VW::HoldAnnotationFramesChanged, annotationTools, &AT::UpdateHoldFramesBtn);
    connect(viewer, &VW::AnnotationGhostingChanged, annotationTools, &AT::UpdateGhostingBtn);
    connect(viewer, &VW::AnnotationActiveLayerChanged, annotationTools, &AT::UpdateAnnotationLayer);
    connect(viewer, &VW::AnnotationBackgroundOpacityChanged, annotationTools, &AT::UpdateAnnotationOpacity);
    // The viewer does not tell annotationOptions about the tool itself: it asks annotationTools,
    // whose ActiveToolChanged is what informs both viewer and annotationOptions below.
    connect(viewer, &VW::AnnotationToolChangeRequested, annotationTools, &AT::SetActiveTool);
    connect(viewer, &VW::AnnotationToolColorChangeRequested, annotationOptions, &AO::SetColor);
    connect(viewer, &VW::EyeDropperEnabledChanged, annotationOptions, &AO::SetEyeDropperChecked);
    connect(annotations, &AnnotationsOverlay::BookmarkIsAnnotationChanged, globalTimeControl, &GT::UpdateBookmarks);
    connect(annotations, &AnnotationsOverlay::BookmarkIsAnnotationChanged, rangeTimeControl, &RT::UpdateBookmarks);

    connect(viewerControls, &VC::BackgroundChangeRequested, viewer, &VW::SetViewerBackground);
    connect(viewerControls, &VC::LayoutChangeRequested, viewer, &VW::SetViewerLayoutByType);
    connect(viewerControls, &VC::OpacityChangeRequested, viewer, &VW::SetImageAlpha);
    connect(viewerControls, &VC::ViewerOverlayChangeRequested, viewer, &VW::SetViewerOverlayDrawable);
    connect(viewerControls, &VC::ViewerOverlayRepaintRequested, viewer, &VW::RepaintViewerOverlay);
    connect(viewerControls, &VC::EditCustomOverlayRequested, this, &MonitorPanel::ShowEditCustomOverlayDialog);
    connect(viewerControls, &VC::WipeEnabledRequested, viewer, &VW::SetWipeEnabled);

    connect(annotationTools, &AT::EnableHoldFramesRequested, viewer, &VW::SetHoldAnnotationFramesEnabled);
    connect(annotationTools, &AT::EnableGhostingRequested, viewer, &VW::SetGhostingEnabled);
    connect(annotationTools, &AT::GhostingPropertiesUpdated, viewer, &VW::UpdateGhostingProperties);
    connect(annotationTools, &AT::AnnotationActiveLayerChangeRequested, viewer, &VW::SetAnnotationActiveLayer);
    connect(annotationTools, &AT::AnnotationVisibilityChangeRequested, viewer, &VW::SetAnnotationVisiblity);
    // The fill colour goes to the panel instead of viewer, to the same slot as the BgFillColor
    // action in XWiring.cpp.
    connect(annotationTools, &AT::AnnotationSelectBackgroundFillColorRequested, this, &MonitorPanel::SelectAnnotationBackgroundFillColor);
    connect(annotationTools, &AT::AnnotationBackgroundOpacityChangeRequested, viewer, &VW::SetAnnotationBackgroundOpacity);
    // Qt runs the slots of a signal in the order they were connected, so viewer hears of the new
    // tool before annotationOptions does.
    connect(annotationTools, &AT::ActiveToolChanged, viewer, &VW::OnActiveAnnotationToolChanged);
    connect(annotationTools, &AT::ActiveToolChanged, annotationOptions, &AO::OnActiveToolChanged);

    connect(annotationOptions, &AO::SetEyeDropperEnabledRequested, viewer, &VW::SetEyedropperEnabled);
    // These requests go straight to viewer, while the UndoActive and RedoActive actions in
    // XWiring.cpp call the panel's own UndoAnnotation and RedoAnnotation. Work added only to the
    // panel's versions would not run for the requests made here.
    connect(annotationOptions, &AO::UndoRequested, viewer, &VW::UndoAnnotation);
    connect(annotationOptions, &AO::RedoRequested, viewer, &VW::RedoAnnotation);
    connect(annotationOptions, &AO::ClearRequested, viewer, &VW::ClearActiveLayerAnnotations);

    connect(globalTimeControl, &GT::DisplayFrameChanged, this, &MonitorPanel::TimeControlDisplayFrameChanged);
    connect(globalTimeControl, &GT::BookmarkSeeked, this, &MonitorPanel::BookmarkSeeked);
    connect(globalTimeControl, &GT::TogglePositionRequested, this, &MonitorPanel::ToggleTimeControlPosition);
    // The filter shown by toolsDisplay comes from the time bar, not from its own request. That
    // request goes to MonitorPanel::SetBookmarkFilter at the end of this method, so a filter
    // changed by any route is shown once globalTimeControl reports it.
    connect(globalTimeControl, &GT::BookmarkFilterChanged, toolsDisplay, &ToolsDisplayWidget::SetBookmarkFilter);
    // This runs one way: the range bar follows the global bar's format, and nothing here carries a
    // format back.
    connect(globalTimeControl, &GT::DisplayFormatChanged, rangeTimeControl, &RT::OnGlobalDisplayFormatChanged);
    // The default connection type looks at the threads when the signal is emitted. If the engine
    // emits from a thread other than the receiver's, the call is queued to the receiver's thread,
    // which keeps widget work on the GUI thread.
    connect(avManager, &AvManager::PlaybackSpeedChanged, globalTimeControl, &GT::SetPlaybackSpeedMultiplier);
    connect(avManager, &AvManager::PlaybackStateChanged, this, &MonitorPanel::UpdateSteppedPlaybackState);
    connect(rangeTimeControl, &RT::TogglePositionRequested, this, &MonitorPanel::ToggleTimeControlPosition);

    // playbackControls only asks; globalTimeControl does the seeking, stepping and range setting.
    // A hidden widget still runs its slots, so these buttons do not depend on the bar being
    // visible, but they would do nothing if the bar were deleted.
    connect(playbackControls, &PC::SeekTimelineStartRequested, globalTimeControl, &GT::SeekTimelineStart);
    connect(playbackControls, &PC::SeekTimelineEndRequested, globalTimeControl, &GT::SeekTimelineEnd);
    connect(playbackControls, &PC::SeekRangeStartRequested, globalTimeControl, &GT::SeekRangeStart);
    connect(playbackControls, &PC::SeekRangeEndRequested, globalTimeControl, &GT::SeekRangeEnd);
    connect(playbackControls, &PC::FrameStepForwardRequested, globalTimeControl, &GT::FrameStepForward);
    connect(playbackControls, &PC::FrameStepBackwardRequested, globalTimeControl, &GT::FrameStepBackward);
    connect(playbackControls, &PC::SeekPreviousBookmarkOrEditRequested, globalTimeControl, &GT::SeekPreviousBookmarkOrEdit);
    connect(playbackControls, &PC::SeekNextBookmarkOrEditRequested, globalTimeControl, &GT::SeekNextBookmarkOrEdit);
    connect(playbackControls, &PC::RangeStartToCurrentRequested, globalTimeControl, &GT::RangeStartToCurrent);
    connect(playbackControls, &PC::RangeEndToCurrentRequested, globalTimeControl, &GT::RangeEndToCurrent);

    connect(playbackOptions, &PlaybackOptionsWidget::ResizeViewerRequested, this, &MonitorPanel::ResizeViewer);
    connect(playbackOptions->fullscreenButton, &FlatButton::clicked, this, &MonitorPanel::ToggleFullscreenRequested);

    connect(toolsDisplay->SideBarButton(), &FlatButton::clicked, this, &MonitorPanel::ToggleSideBarRequested);
    connect(toolsDisplay->NotesButton(), &FlatButton::clicked, this, &MonitorPanel::ToggleNotesSideBarRequested);
    // The button flips the toolbar, while the AnnotationTools action in XWiring.cpp calls
    // SetAnnotationToolbarVisible, so there are two entry points to keep in step. The viewer
    // controls button below shares its slot with the ViewerControls action.
    connect(toolsDisplay->AnnotationToolsButton(), &FlatButton::clicked, this, &MonitorPanel::ToggleAnnotationToolbarVisibility);
    connect(toolsDisplay->ViewerControlsButton(), &FlatButton::clicked, this, &MonitorPanel::ToggleViewerControlsVisibility);
    connect(toolsDisplay->GlobalTimeControlButton(), &FlatButton::clicked, this, &MonitorPanel::ToggleGlobalTimeControlVisible);
    connect(toolsDisplay->RangeTimeControlButton(), &FlatButton::clicked, this, &MonitorPanel::ToggleRangeTimeControlVisible);
    connect(toolsDisplay->MediaInfoButton(), &FlatButton::clicked, this, &MonitorPanel::ToggleMediaInfoVisibility);
    connect(toolsDisplay, &ToolsDisplayWidget::BookmarkFilterChangeRequested, this, &MonitorPanel::SetBookmarkFilter);

    // The project manager's ExportRequested and the engine's
    // ExportTasksEnded and ExportLogMsgReceived join the export slots with
    // the export work.
}
