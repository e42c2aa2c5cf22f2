// The monitor panel's command slots: each forwards to the strip or the
// viewer that owns the behaviour; the panel only picks the target, reads a
// sending action's data and flips current states.
#include "ui/mainwindow/MonitorPanel.h"

#include "app/Settings.h"
#include "engine/AvManager.h"
#include "project/ProjectManager.h"
#include "ui/controls/GlobalTimeControlWidget.h"
#include "ui/controls/PlaybackControlWidget.h"
#include "ui/controls/PlaybackOptionsWidget.h"
#include "ui/controls/RangeTimeControlWidget.h"
#include "ui/controls/VolumeWidget.h"
#include "ui/controls/ViewerControlsWidget.h"
#include "ui/viewer/AnnotationOptionsWidget.h"
#include "ui/viewer/AnnotationToolsWidget.h"
#include "ui/viewer/ViewerWidget.h"

#include <QAction>
#include <QColorDialog>

#include <optional>

namespace {

// The data of the action that sent the running signal; nothing when the
// sender is no action.
std::optional<QVariant> SenderData(const QObject* sender)
{
    // The cast also yields null for a null sender, which is what sender() returns when a slot is
    // called directly. The BySender slots therefore do nothing unless an action's signal started
    // them.
    if (const auto* action = qobject_cast<const QAction*>(sender))
        return action->data();
    return std::nullopt;
}

// Reads the sending action's data as an integer within minimum and maximum, both included. The
// range check is what lets callers cast the result straight to an enum, so their limits have to
// follow the enum's values.
std::optional<int> SenderInt(const QObject* sender, int minimum, int maximum)
{
    const std::optional<QVariant> data = SenderData(sender);
    if (!data)
        return std::nullopt;
    // toInt returns 0 on failure, which is a valid choice for many callers; only ok tells an
    // action without usable data from a real 0. With limits 0 and 2, data 2 passes and data 3
    // gives nothing.
    bool ok = false;
    const int value = data->toInt(&ok);
    if (!ok || value < minimum || value > maximum)
        return std::nullopt;
    return value;
}

// The float counterpart of SenderInt has no limits: a value that converts goes to the caller as it
// is.
std::optional<float> SenderFloat(const QObject* sender)
{
    const std::optional<QVariant> data = SenderData(sender);
    if (!data)
        return std::nullopt;
    bool ok = false;
    const float value = data->toFloat(&ok);
    return ok ? std::optional<float>(value) : std::nullopt;
}

} // namespace

// ---- playback ----

void MonitorPanel::TogglePlayPause() { playbackControls->TogglePlayPause(); }
void MonitorPanel::TogglePlayPauseBookmarksOnly() { playbackControls->TogglePlayPauseBookmarksOnly(); }
void MonitorPanel::PlayForwards() { playbackControls->PlayForwards(); }
void MonitorPanel::PlayBackwards() { playbackControls->PlayBackwards(); }
void MonitorPanel::Pause() { playbackControls->Pause(); }

void MonitorPanel::UpdateSteppedPlaybackState()
{
    // Copies the engine's state into the global bar, so it has to run again after stepped playback
    // starts or stops.
    globalTimeControl->SetSteppedPlaybackEnabled(avManager->IsSteppedPlaybackActive());
}

void MonitorPanel::SetPlaybackSpeed(float playbackSpeed)
{
    playbackOptions->SetCustomPlaybackSpeed(playbackSpeed);
}

void MonitorPanel::SetPlaybackSpeedBySender()
{
    // An action carrying 1.5 ends up as SetPlaybackSpeed(1.5); without convertible data the speed
    // stays as it was.
    if (const std::optional<float> speed = SenderFloat(sender()))
        SetPlaybackSpeed(*speed);
}

void MonitorPanel::IncreasePlaybackSpeed() { playbackOptions->IncreasePlaybackSpeed(); }
void MonitorPanel::DecreasePlaybackSpeed() { playbackOptions->DecreasePlaybackSpeed(); }
void MonitorPanel::SetLoopState(LoopState loopState) { playbackOptions->SetLoopState(loopState); }

void MonitorPanel::SetLoopStateBySender()
{
    // The limits cover the LoopState values 0 to 2; a value added to the enum is ignored here
    // until the upper limit grows with it.
    if (const std::optional<int> state = SenderInt(sender(), 0, 2))
        SetLoopState(static_cast<LoopState>(*state));
}

void MonitorPanel::ToggleLoopState() { playbackOptions->ToggleLoopState(); }
void MonitorPanel::ToggleLoopDelayEnabled() { playbackOptions->ToggleLoopDelayEnabled(); }
// The direction lies in the method called, not in the sign: raising and lowering both pass -1.
void MonitorPanel::IncreaseVolume() { playbackOptions->volumeWidget->IncreaseVolume(-1); }
void MonitorPanel::DecreaseVolume() { playbackOptions->volumeWidget->DecreaseVolume(-1); }
void MonitorPanel::ToggleMute() { playbackOptions->volumeWidget->ToggleMute(); }
void MonitorPanel::SetFullscreenState(bool fullscreen) { playbackOptions->SetFullscreenState(fullscreen); }

// ---- seeking and stepping ----

void MonitorPanel::SeekTimelineStart() { globalTimeControl->SeekTimelineStart(); }
// Seeking and stepping go through the global bar even when it is hidden or only the range bar is
// shown, because the widget exists for the panel's whole life.
void MonitorPanel::SeekTimelineEnd() { globalTimeControl->SeekTimelineEnd(); }
void MonitorPanel::SeekRangeStart() { globalTimeControl->SeekRangeStart(); }
void MonitorPanel::SeekRangeEnd() { globalTimeControl->SeekRangeEnd(); }
void MonitorPanel::FrameStepBackward() { globalTimeControl->FrameStepBackward(); }
void MonitorPanel::FrameStepForward() { globalTimeControl->FrameStepForward(); }
void MonitorPanel::MultiFrameStepBackward() { globalTimeControl->MultiFrameStepBackward(); }
void MonitorPanel::MultiFrameStepForward() { globalTimeControl->MultiFrameStepForward(); }
void MonitorPanel::SeekPreviousEdit() { globalTimeControl->SeekPreviousEdit(); }
void MonitorPanel::SeekNextEdit() { globalTimeControl->SeekNextEdit(); }
void MonitorPanel::SeekPreviousBookmark() { globalTimeControl->SeekPreviousBookmark(); }
void MonitorPanel::SeekNextBookmark() { globalTimeControl->SeekNextBookmark(); }
void MonitorPanel::ToggleCycleBookmarksInRange() { globalTimeControl->ToggleCycleBookmarksInRange(); }

// ---- playback range and frame offset ----

void MonitorPanel::SetPlaybackRangeByFrame(int frameStart, int frameEnd)
{
    // The frames are handed on as given. No offset is taken off here, whereas
    // DisplayedRangeStartFrame and DisplayedRangeEndFrame add one to what they return.
    globalTimeControl->SetPlaybackRangeFrames(frameStart, frameEnd);
}

void MonitorPanel::RangeStartToCurrent() { globalTimeControl->RangeStartToCurrent(); }
void MonitorPanel::RangeEndToCurrent() { globalTimeControl->RangeEndToCurrent(); }
void MonitorPanel::ResetRange() { globalTimeControl->ResetRange(); }
void MonitorPanel::SetRangeToPreviousRangeBookmark() { globalTimeControl->SetRangeToPreviousRangeBookmark(); }
void MonitorPanel::SetRangeToNextRangeBookmark() { globalTimeControl->SetRangeToNextRangeBookmark(); }

void MonitorPanel::SetTimeControlFrameOffsetOverride(int offsetValue, bool offsetEnabled)
{
    globalTimeControl->SetFrameOffsetOverride(offsetValue, offsetEnabled);
}

void MonitorPanel::ToggleTimeControlFrameOffsetOverride()
{
    // Passes the stored value back with the flag flipped, so an override of 100 that is switched
    // off is still 100 when it is switched on again.
    globalTimeControl->SetFrameOffsetOverride(globalTimeControl->GetFrameOffsetOverride(),
                                              !globalTimeControl->IsFrameOffsetOverrideEnabled());
}

void MonitorPanel::ResetTimeControlFrameOffsetOverride()
{
    // Clears the value as well as the flag, so a later toggle switches on an offset of 0 rather
    // than the old one.
    globalTimeControl->SetFrameOffsetOverride(0, false);
}

// ---- bookmarks ----

void MonitorPanel::ToggleBookmark() { globalTimeControl->ToggleFrameBookmark(); }
void MonitorPanel::ToggleRangeBoomark() { globalTimeControl->ToggleRangeBookmark(); }
// Cut, copy and paste go to the viewer and act on annotations, unlike the removals, which go to
// the time bar.
void MonitorPanel::CutBookmark() { viewer->CutAnnotations(); }
void MonitorPanel::CopyBookmark() { viewer->CopyAnnotations(); }
void MonitorPanel::PasteBookmark() { viewer->PasteAnnotations(); }
void MonitorPanel::RemoveEmptyBookmarks() { globalTimeControl->RemoveEmptyBookmarks(); }

void MonitorPanel::RemoveBookmarks()
{
    // In the four calls to RemoveBookmarks, the first flag selects frame bookmarks, the second
    // range bookmarks, and the third limits the removal to the playback range. The string labels
    // the operation.
    globalTimeControl->RemoveBookmarks(true, false, false, QStringLiteral("RemoveBookmarks"));
}

void MonitorPanel::RemoveBookmarksInRange()
{
    globalTimeControl->RemoveBookmarks(true, false, true, QStringLiteral("RemoveBookmarksInRange"));
}

void MonitorPanel::RemoveRangeBookmarks()
{
    globalTimeControl->RemoveBookmarks(false, true, false, QStringLiteral("RemoveRangeBookmarks"));
}

void MonitorPanel::ClearAllBookmarks()
{
    // Both kinds are selected and the range limit is off, so one call covers what RemoveBookmarks
    // and RemoveRangeBookmarks do separately.
    globalTimeControl->RemoveBookmarks(true, true, false, QStringLiteral("Clear All Bookmarks"));
}

// Stepped playback follows the bookmarks the filter lets through: it starts
// again in the same direction so its steps use the new filter.
void MonitorPanel::SetBookmarkFilter(BookmarkFilterType filterType)
{
    // The filter is set before the range bar updates, because that bar reads the same shared
    // filter and would otherwise rebuild its bookmarks with the old one.
    globalTimeControl->SetBookmarkFilter(filterType);
    rangeTimeControl->UpdateBookmarks();
    // Ordinary playback does not depend on the filter and runs on undisturbed; a paused engine is
    // not started either.
    if (avManager->IsPlaying() && avManager->IsSteppedPlaybackActive()) {
        // The direction is read before the pause, while the engine is still playing and its answer
        // is sure to describe the current run.
        const bool forward = avManager->IsPlayingForward();
        avManager->Pause(DecodeBias::None);
        avManager->Play(forward, true);
    }
}

void MonitorPanel::SetBookmarkFilterBySender()
{
    if (const std::optional<int> filter = SenderInt(sender(), 0, 2))
        SetBookmarkFilter(static_cast<BookmarkFilterType>(*filter));
}

void MonitorPanel::CycleBookmarkFilters()
{
    // The cycle is Annotations, Notes, AllBookmarks and back to Annotations; the default case
    // closes the loop. Going through SetBookmarkFilter also refreshes the range bar and restarts
    // stepped playback.
    switch (TimeControlBaseWidget::GetBookmarkFilter()) {
    case BookmarkFilterType::Annotations:
        SetBookmarkFilter(BookmarkFilterType::Notes);
        break;
    case BookmarkFilterType::Notes:
        SetBookmarkFilter(BookmarkFilterType::AllBookmarks);
        break;
    default:
        SetBookmarkFilter(BookmarkFilterType::Annotations);
        break;
    }
}

// ---- viewer layout, overlays, background, transparency, HUD ----

void MonitorPanel::ResizeViewer(float scale)
{
    // Starting from 0 keeps the size defined even if the viewer writes nothing to the pointers.
    int width = 0;
    int height = 0;
    viewer->PrimaryImageSize(&width, &height);
    // The panel cannot size the window around it, so it only asks for the size. Fractions are cut
    // off, not rounded: a width of 1921 at scale 0.5 gives 960.
    emit ViewerResizeRequested(static_cast<int>(width * scale), static_cast<int>(height * scale));
}

void MonitorPanel::SetViewerLayout(int rows, int columns, int stackHeight)
{
    viewer->SetViewerLayout(rows, columns, stackHeight);
}

void MonitorPanel::SetViewerLayoutByType(ViewerLayoutType layoutType)
{
    viewer->SetViewerLayoutByType(layoutType);
}

void MonitorPanel::ToggleViewerLayoutBySender()
{
    // Unlike SetViewerLayoutByType this toggles, so what the viewer does can depend on the layout
    // it already has.
    if (const std::optional<int> layout = SenderInt(sender(), 0, 4))
        viewer->ToggleViewerLayout(static_cast<ViewerLayoutType>(*layout));
}

void MonitorPanel::ToggleViewerOverlay() { viewer->ToggleViewerOverlay(); }

void MonitorPanel::SetViewerOverlayDrawable(ViewerOverlayDrawable drawable)
{
    viewer->SetViewerOverlayDrawable(drawable);
}

void MonitorPanel::SetViewerOverlayDrawableStateBySender()
{
    // The limits 0 to 7 allow for None and the seven overlays that CurrentOverlayDrawable looks
    // through.
    if (const std::optional<int> drawable = SenderInt(sender(), 0, 7))
        viewer->SetViewerOverlayDrawable(static_cast<ViewerOverlayDrawable>(*drawable));
}

void MonitorPanel::ToggleViewerTransparency() { viewer->ToggleTransparency(); }

// The action carries the transparency; viewport 0 takes the alpha.
void MonitorPanel::SetViewerTransparencyBySender()
{
    // A transparency of 0.25 becomes an alpha of 0.75. The value is not clamped here, so the
    // action's data should lie between 0 and 1.
    if (const std::optional<float> transparency = SenderFloat(sender()))
        viewer->SetImageAlpha(0, 1.0f - *transparency);
}

void MonitorPanel::CycleViewerBackground() { viewer->CycleViewerBackground(); }

void MonitorPanel::SetViewerBackgroundBySender()
{
    // Data outside 0 to 3 leaves the background unchanged.
    if (const std::optional<int> background = SenderInt(sender(), 0, 3))
        viewer->SetViewerBackground(static_cast<ViewerBackgroundType>(*background));
}

void MonitorPanel::ToggleHudVisibility()
{
    // The flag lives only in the settings, and writing it draws nothing; the refresh is what makes
    // the viewer pick it up.
    settings::hudVisible = !settings::hudVisible;
    viewer->RefreshOverlay();
}

void MonitorPanel::SetMediaInfoVisible(bool visible) { viewer->SetMediaInfoVisible(visible); }
// Like the other viewer toggles below, this asks the viewer for the current state instead of
// keeping a copy in the panel, so the two cannot drift apart.
void MonitorPanel::ToggleMediaInfoVisibility() { viewer->SetMediaInfoVisible(!viewer->MediaInfoVisible()); }
void MonitorPanel::SetHorizontalFlipEnabled(bool enable) { viewer->SetHorizontalFlipEnabled(enable); }
void MonitorPanel::SetVerticalFlipEnabled(bool enable) { viewer->SetVerticalFlipEnabled(enable); }
void MonitorPanel::RotateClockwise() { viewer->RotateClockwise(); }
void MonitorPanel::RotateCounterClockwise() { viewer->RotateCounterClockwise(); }
void MonitorPanel::ResetFlipAndRotate() { viewer->ResetFlipAndRotate(); }
void MonitorPanel::ToggleABWipe() { viewer->SetWipeEnabled(!viewer->WipeEnabled()); }
void MonitorPanel::ResetABWipe() { viewer->ResetWipePositionAndRotation(); }

void MonitorPanel::SetPanAndZoom(QPointF panInterp, float zoomFactor, bool enabled)
{
    viewer->SetPanAndZoom(panInterp, zoomFactor, enabled, true);
}

void MonitorPanel::ZoomIn() { viewer->ZoomIn(); }
void MonitorPanel::ZoomOut() { viewer->ZoomOut(); }

void MonitorPanel::PanInDirection()
{
    // Directions start at 1, so data of 0 is rejected here although most of the other sender slots
    // accept it.
    if (const std::optional<int> direction = SenderInt(sender(), 1, 4))
        viewer->PanInDirection(*direction);
}

void MonitorPanel::TogglePanAndZoom()
{
    // Pan and zoom are passed back unchanged and only the enabled flag flips, so a zoom of 2 is
    // not lost by switching the mode off. ResetPanAndZoom is the way to discard them.
    viewer->SetPanAndZoom(viewer->PanInterpolation(), viewer->ZoomFactor(),
                          !viewer->PanAndZoomEnabled(), true);
}

void MonitorPanel::ResetPanAndZoom() { viewer->ResetPanAndZoom(true); }

// ---- annotations ----

void MonitorPanel::SetAnnotationVisibility(AnnotationVisibility visibility)
{
    viewer->SetAnnotationVisiblity(visibility);
}

void MonitorPanel::SetAnnotationVisibilityBySender()
{
    if (const std::optional<int> visibility = SenderInt(sender(), 0, 2))
        viewer->SetAnnotationVisiblity(static_cast<AnnotationVisibility>(*visibility));
}

void MonitorPanel::SetAnnotationToolBySender()
{
    // The choice goes to the tool strip rather than straight to the viewer, so the strip that
    // shows the active tool is the one that changes it.
    if (const std::optional<int> tool = SenderInt(sender(), 0, 6))
        annotationTools->SetActiveTool(static_cast<AnnotationToolType>(*tool));
}

void MonitorPanel::SetEyedropperEnabled(bool enable)
{
    // Calls the viewer only on a real change, so repeating the same state does not run its setter
    // again.
    if (enable != viewer->EyedropperEnabled())
        viewer->SetEyedropperEnabled(enable);
}

void MonitorPanel::ToggleEyedropper()
{
    // With drawing off the request is dropped, which matches the eyedropper being switched off
    // whenever the annotation bars are hidden. SetEyedropperEnabled has no such check.
    if (viewer->AnnotationDrawingEnabled())
        viewer->SetEyedropperEnabled(!viewer->EyedropperEnabled());
}

void MonitorPanel::IncreaseAnnotationToolSize() { annotationOptions->IncreaseActiveToolSize(); }
void MonitorPanel::DecreaseAnnotationToolSize() { annotationOptions->DecreaseActiveToolSize(); }

void MonitorPanel::ToggleHoldAnnotationFrames()
{
    viewer->SetHoldAnnotationFramesEnabled(!viewer->HoldAnnotationFramesEnabled());
}

void MonitorPanel::ToggleGhosting() { viewer->SetGhostingEnabled(!viewer->GhostingEnabled()); }

void MonitorPanel::ToggleActiveLayer()
{
    // Only Foreground leads to Background; otherwise the foreground becomes active.
    viewer->SetAnnotationActiveLayer(viewer->AnnotationActiveLayer() == AnnotationLayer::Foreground
                                         ? AnnotationLayer::Background
                                         : AnnotationLayer::Foreground);
}

void MonitorPanel::ClearForegroundLayer() { viewer->ClearLayerAnnotations(AnnotationLayer::Foreground); }
void MonitorPanel::ClearBackgroundLayer() { viewer->ClearLayerAnnotations(AnnotationLayer::Background); }
void MonitorPanel::ClearActiveLayer() { viewer->ClearActiveLayerAnnotations(); }
void MonitorPanel::ToggleAnnotationBackgroundOpacity() { viewer->ToggleAnnotationBackgroundOpacity(); }

void MonitorPanel::SetAnnotationBackgroundOpacityBySender()
{
    // Uses SenderData directly because the opacity has no limits here. Without an action ok stays
    // false, so the stand-by 0 is never applied as a real opacity.
    const std::optional<QVariant> data = SenderData(sender());
    bool ok = false;
    const int opacity = data ? data->toInt(&ok) : 0;
    if (ok)
        viewer->SetAnnotationBackgroundOpacity(opacity);
}

void MonitorPanel::SelectAnnotationBackgroundFillColor()
{
    // getColor blocks in a modal dialog with its own event loop, so timers and other events still
    // run before it returns. It opens on the current colour and lets the user set alpha.
    const QColor color =
        QColorDialog::getColor(settings::annotationBackgroundColor, this,
                               QStringLiteral("Select BG Fill Color"), QColorDialog::ShowAlphaChannel);
    // Cancelling the dialog returns an invalid colour, and the present one is kept.
    if (color.isValid())
        viewer->SetAnnotationBackgroundColor(color);
}

// Goes to the project manager, not the viewer, unlike the layer clearing slots above.
void MonitorPanel::RemoveFgAnnotations() { projectManager->RemoveAnnotations(); }
void MonitorPanel::UndoAnnotation() { viewer->UndoAnnotation(); }
void MonitorPanel::RedoAnnotation() { viewer->RedoAnnotation(); }

// ---- control-strip visibility ----

void MonitorPanel::SetGlobalTimeControlVisible(bool visible, bool ignoreTimelineCheck)
{
    // Without clips on the primary timeline the request is dropped entirely: setting and bar both
    // keep their state. Passing ignoreTimelineCheck forces the change through.
    if (!ignoreTimelineCheck && !avManager->HasPrimaryTimelineClips())
        return;
    settings::globalTimeControlVisible = visible;
    ApplyTimeControlVisibility(globalTimeControl, visible);
}

void MonitorPanel::SetRangeTimeControlVisible(bool visible, bool ignoreTimelineCheck)
{
    if (!ignoreTimelineCheck && !avManager->HasPrimaryTimelineClips())
        return;
    // The setting and the bar change together, and only after the timeline check, so a refused
    // request cannot leave them disagreeing.
    settings::rangeTimeControlVisible = visible;
    ApplyTimeControlVisibility(rangeTimeControl, visible);
}

void MonitorPanel::ToggleGlobalTimeControlVisible()
{
    // Uses the default timeline check, so the toggle has no effect while the primary timeline has
    // no clips.
    SetGlobalTimeControlVisible(!settings::globalTimeControlVisible);
}

void MonitorPanel::ToggleRangeTimeControlVisible()
{
    SetRangeTimeControlVisible(!settings::rangeTimeControlVisible);
}

// "Shown" is the bar's flag: with hardware rendering the widgets stay hidden
// and the viewer draws the bars the flags ask for. Each step checks the
// timeline on its own (SetGlobal/RangeTimeControlVisible).
void MonitorPanel::SwapTimeControls()
{
    // With both bars shown, the global one goes and the range bar stays; with only the range bar
    // shown, the two trade places; with neither, the range bar appears. After the first call,
    // further calls alternate between the two.
    if (settings::globalTimeControlVisible) {
        SetGlobalTimeControlVisible(false);
        SetRangeTimeControlVisible(true);
    } else if (settings::rangeTimeControlVisible) {
        SetGlobalTimeControlVisible(true);
        SetRangeTimeControlVisible(false);
    } else {
        SetRangeTimeControlVisible(true);
    }
}

void MonitorPanel::SetPlaybackControlsVisible(bool visible)
{
    // Stored first because ApplyPlaybackControlsVisible reads the setting; the other way round it
    // would apply the old value.
    settings::playbackControlsVisible = visible;
    ApplyPlaybackControlsVisible();
}

void MonitorPanel::TogglePlaybackControlsVisible()
{
    SetPlaybackControlsVisible(!settings::playbackControlsVisible);
}

void MonitorPanel::SetViewerControlsVisible(bool visible)
{
    settings::viewerControlsVisible = visible;
    // The setting and the single widget are changed side by side, since the viewer controls have
    // no apply helper.
    viewerControls->setVisible(visible);
}

void MonitorPanel::ToggleViewerControlsVisibility()
{
    SetViewerControlsVisible(!settings::viewerControlsVisible);
}

void MonitorPanel::SetAnnotationToolbarVisible(bool visible)
{
    // The eyedropper goes off before ShowAnnotationBars disables drawing, because ToggleEyedropper
    // refuses to act once drawing is off and could not clear it.
    if (!visible && viewer->EyedropperEnabled())
        viewer->SetEyedropperEnabled(false);
    // ShowAnnotationBars does not write the setting, so it is stored here, ahead of the signal; a
    // listener reading the setting then finds the new value.
    settings::annotationToolsVisible = visible;
    ShowAnnotationBars(visible);
}

// The viewer's drawing flag, not the setting, is the current state.
void MonitorPanel::ToggleAnnotationToolbarVisibility()
{
    SetAnnotationToolbarVisible(!viewer->AnnotationDrawingEnabled());
}
