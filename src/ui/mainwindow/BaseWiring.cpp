// The base window's connections: action rows by receiver, then the typed
// links of the project manager, the console, the monitor panel and the side
// bar, in table order.
#include "ui/mainwindow/BaseTables.h"
#include "ui/mainwindow/LumivaneBase.h"
#include "ui/mainwindow/MonitorPanel.h"

#include "engine/AvManager.h"
#include "project/ProjectManager.h"
#include "ui/dialogs/ConsoleWindow.h"
#include "ui/sidebar/ProjectPanel.h"
#include "ui/sidebar/SideBarWidget.h"

namespace {

using A = ActionId;
using P = MonitorPanel;
using W = LumivaneBase;

// Links actions to panel slots that take no argument, so the checked flag of triggered is dropped
// and a slot that toggles has to work out the new state itself. Some slots serve several rows,
// such as SetPlaybackSpeedBySender or PanInDirection; the connection passes them nothing that
// tells the actions apart. A row whose action was not created is skipped by Connect.
constexpr SlotRow<P> kPanelSlots[] = {
    {A::RangeStartToCurrent, &P::RangeStartToCurrent},
    {A::RangeEndToCurrent, &P::RangeEndToCurrent},
    {A::ResetRange, &P::ResetRange},
    {A::TcOffsetEnabled, &P::ToggleTimeControlFrameOffsetOverride},
    {A::TcOffsetReset, &P::ResetTimeControlFrameOffsetOverride},
    {A::CaptureToClipboard, &P::SnapshotToClipboard},
    {A::CaptureToFolder, &P::SnapshotToFolder},
    {A::GoToFrame, &P::ShowGoToFramePopUp},
    {A::TcOffsetEdit, &P::ShowTimeControlFrameOffsetPopup},
    {A::SpeedCustom, &P::ShowCustomPlaybackSpeedPopUp},
    {A::LoopOptions, &P::ShowLoopOptionsPopUp},
    {A::SpeedNormal, &P::SetPlaybackSpeedBySender},
    {A::SpeedHalf, &P::SetPlaybackSpeedBySender},
    {A::SpeedQuarter, &P::SetPlaybackSpeedBySender},
    {A::SpeedToggle, &P::SetPlaybackSpeedBySender},
    {A::SpeedIncrease, &P::IncreasePlaybackSpeed},
    {A::SpeedDecrease, &P::DecreasePlaybackSpeed},
    {A::PlayPause, &P::TogglePlayPause},
    {A::PlayPauseBookmarksOnly, &P::TogglePlayPauseBookmarksOnly},
    {A::PlayForwards, &P::PlayForwards},
    {A::PlayBackwards, &P::PlayBackwards},
    {A::Pause, &P::Pause},
    {A::StepForwards, &P::FrameStepForward},
    {A::StepBackwards, &P::FrameStepBackward},
    {A::MultiStepForwards, &P::MultiFrameStepForward},
    {A::MultiStepBackwards, &P::MultiFrameStepBackward},
    {A::SeekStart, &P::SeekTimelineStart},
    {A::SeekEnd, &P::SeekTimelineEnd},
    {A::SeekRangeStart, &P::SeekRangeStart},
    {A::SeekRangeEnd, &P::SeekRangeEnd},
    {A::SeekPreviousEdit, &P::SeekPreviousEdit},
    {A::SeekNextEdit, &P::SeekNextEdit},
    {A::CycleLoopState, &P::ToggleLoopState},
    {A::PlayOnce, &P::SetLoopStateBySender},
    {A::Loop, &P::SetLoopStateBySender},
    {A::PingPong, &P::SetLoopStateBySender},
    {A::LoopDelay, &P::ToggleLoopDelayEnabled},
    {A::IncreaseVolume, &P::IncreaseVolume},
    {A::DecreaseVolume, &P::DecreaseVolume},
    {A::Mute, &P::ToggleMute},
    {A::ToggleOverlay, &P::ToggleViewerOverlay},
    {A::OverlayOff, &P::SetViewerOverlayDrawableStateBySender},
    {A::OverlaySafeArea, &P::SetViewerOverlayDrawableStateBySender},
    {A::OverlayGrid, &P::SetViewerOverlayDrawableStateBySender},
    {A::OverlayCenter, &P::SetViewerOverlayDrawableStateBySender},
    {A::OverlayPhiGrid, &P::SetViewerOverlayDrawableStateBySender},
    {A::OverlayDynamicSymmetry, &P::SetViewerOverlayDrawableStateBySender},
    {A::OverlayImage, &P::SetViewerOverlayDrawableStateBySender},
    {A::OverlayCustom, &P::SetViewerOverlayDrawableStateBySender},
    {A::OverlayOptions, &P::ShowViewerOverlayOptionsPopUp},
    {A::OverlayEditCustom, &P::ShowEditCustomOverlayDialog},
    {A::ZoomIn, &P::ZoomIn},
    {A::ZoomOut, &P::ZoomOut},
    {A::PanUp, &P::PanInDirection},
    {A::PanDown, &P::PanInDirection},
    {A::PanLeft, &P::PanInDirection},
    {A::PanRight, &P::PanInDirection},
    {A::TogglePanZoom, &P::TogglePanAndZoom},
    {A::ResetPanZoom, &P::ResetPanAndZoom},
    {A::RotateCW, &P::RotateClockwise},
    {A::RotateCCW, &P::RotateCounterClockwise},
    {A::ResetFlipRotate, &P::ResetFlipAndRotate},
    {A::ToggleBookmark, &P::ToggleBookmark},
    {A::ToggleRangeBookmark, &P::ToggleRangeBoomark},
    {A::RemoveAllBookmarks, &P::RemoveBookmarks},
    {A::RemoveBookmarksInRange, &P::RemoveBookmarksInRange},
    {A::RemoveRangeBookmarks, &P::RemoveRangeBookmarks},
    {A::ClearAllBookmarks, &P::ClearAllBookmarks},
    {A::PreviousBookmark, &P::SeekPreviousBookmark},
    {A::NextBookmark, &P::SeekNextBookmark},
    {A::CycleBookmarksInRange, &P::ToggleCycleBookmarksInRange},
    {A::PreviousRangeBookmark, &P::SetRangeToPreviousRangeBookmark},
    {A::NextRangeBookmark, &P::SetRangeToNextRangeBookmark},
    {A::SwapTimeControls, &P::SwapTimeControls},
    {A::GlobalTimeControl, &P::ToggleGlobalTimeControlVisible},
    {A::RangeTimeControl, &P::ToggleRangeTimeControlVisible},
    {A::PlaybackControls, &P::TogglePlaybackControlsVisible},
};

// These slots receive the bool of triggered, the action's state after the click. Since setChecked
// does not emit triggered, code can bring a check mark up to date without calling the slot again.
constexpr ToggleRow<P> kPanelToggles[] = {
    {A::FlipHorizontal, &P::SetHorizontalFlipEnabled},
    {A::FlipVertical, &P::SetVerticalFlipEnabled},
    {A::MediaInfo, &P::SetMediaInfoVisible},
};

// The four Size rows share one slot without an argument, so here too the slot must find out which
// action fired. ResizeViewer, linked in CreateConnections, is a separate slot for requests that
// come by signal.
constexpr SlotRow<W> kWindowSlots[] = {
    {A::Preferences, &W::ShowPreferencesDialog},
    {A::OpenNewInstance, &W::OpenNewInstance},
    {A::SizeOriginal, &W::ResizeViewerFromSender},
    {A::SizeHalf, &W::ResizeViewerFromSender},
    {A::SizeQuarter, &W::ResizeViewerFromSender},
    {A::SizeDouble, &W::ResizeViewerFromSender},
    {A::Console, &W::ShowConsoleWindow},
    {A::MayaTools, &W::ShowMayaToolsDialog},
    {A::Documentation, &W::OpenDocumentation},
    {A::About, &W::ShowAboutDialog},
    {A::Escape, &W::ApplicationEscape},
    {A::Delete, &W::ApplicationDelete},
};

// "Open Project..." and "Open Recent Project" join in Initialize, the two
// saves in PostShow.
constexpr SlotRow<ProjectPanel> kProjectPanelSlots[] = {
    {A::NewProject, &ProjectPanel::NewProject},
    {A::ImportRecentFile, &ProjectPanel::ImportFiles},
};

// A row belongs here and not in kWindowSlots when the window needs the new check state. The action
// should be checkable, because triggering does not flip the state of one that is not, and the slot
// would keep getting the same value.
constexpr ToggleRow<W> kWindowToggles[] = {
    {A::AlwaysOnTop, &W::SetAlwaysOnTopEnabled},
    {A::LoopOnStepScrub, &W::SetLoopOnStepEnabled},
    {A::LoopStepScrubToRange, &W::SetLoopStepToRangeEnabled},
    {A::LockStepScrubToRange, &W::SetLockStepToRangeEnabled},
    {A::Fullscreen, &W::SetFullscreenEnabled},
    {A::MenuBar, &W::SetMenuBarVisible},
};

// These go straight to the engine object, past the window and the panel. Each table is typed by
// its receiver class, so a further receiver needs a table and an accessor of its own.
constexpr ToggleRow<AvManager> kEngineToggles[] = {
    {A::Autoplay, &AvManager::SetAutoPlayEnabled},
    {A::AudioScrub, &AvManager::SetAudioScrubEnabled},
};

using M = MenuId;

// aboutToShow comes just before a menu opens, so its actions can be brought up to date in time. An
// action triggered by its shortcut while the menu stays closed gets no update through this table,
// so its slot cannot count on one having run.
constexpr ShowRow<W> kMenuUpdates[] = {
    {M::File, &W::UpdateFileActions},
    {M::RecentFiles, &W::UpdateRecentFilesSubMenu},
    {M::RecentProjects, &W::UpdateRecentProjectsSubMenu},
    {M::Edit, &W::UpdateEditActions},
    {M::Audio, &W::UpdateAudioActions},
    {M::Video, &W::UpdateVideoActions},
    {M::Tools, &W::UpdateToolsActions},
    {M::TcFrameOffsetOverride, &W::UpdateTcFrameOffsetOverrideActions},
    {M::Looping, &W::UpdateLoopActions},
    {M::SteppingAndScrubbing, &W::UpdateStepScrubActions},
};

} // namespace

// The tables have static storage, so the spans returned here and below stay valid for as long as
// the program runs. The arrays themselves are local to this file, which leaves these functions as
// the way to them.
std::span<const ShowRow<LumivaneBase>> BaseMenuUpdates() { return kMenuUpdates; }
std::span<const SlotRow<MonitorPanel>> BasePanelSlots() { return kPanelSlots; }
std::span<const ToggleRow<MonitorPanel>> BasePanelToggles() { return kPanelToggles; }
std::span<const SlotRow<LumivaneBase>> BaseWindowSlots() { return kWindowSlots; }
std::span<const ToggleRow<LumivaneBase>> BaseWindowToggles() { return kWindowToggles; }
std::span<const ToggleRow<AvManager>> BaseEngineToggles() { return kEngineToggles; }
std::span<const SlotRow<ProjectPanel>> BaseProjectPanelSlots() { return kProjectPanelSlots; }

// Wires the window once its actions, menus, panels and side bar exist. The order matters because
// Connect silently skips a row whose action or menu is null, and such a row is not linked later by
// itself. Call it once per window: the connections are not unique ones, so a second call would
// make each slot run twice per signal.
void LumivaneBase::CreateConnections()
{
    // Dereferenced further down without a check, so the project manager must already exist.
    ProjectManager* manager = GetProjectManager();
    ProjectPanel* projectPanel = GetProjectPanel();
    connect(manager, &ProjectManager::ResizeViewerRequested, this, &W::ResizeViewer);
    connect(manager, &ProjectManager::ViewerLayoutChangeRequested, monitorPanel, &P::SetViewerLayout);
    connect(manager, &ProjectManager::UndoCleanChanged, this, &W::UpdateWindowTitle);
    // An open clears an already clean undo stack before the file is read, so
    // the title follows the load and the path as well.
    connect(manager, &ProjectManager::ProjectLoadCompleted, this, &W::UpdateWindowTitle);
    // With three signals leading to UpdateWindowTitle, one open may run it more than once, so it
    // must stay harmless to repeat.
    connect(manager, &ProjectManager::ProjectPathChanged, this, &W::UpdateWindowTitle);
    connect(manager, &ProjectManager::BlockUserInputChanged, this, &W::SetBlockUserInputEnabled);
    connect(manager, &ProjectManager::ActivateRequested, this, &W::Activate);
    // The console is the sender here, so it has to exist by the time of wiring and not just when
    // it is first shown.
    connect(GetConsoleWindow(), &ConsoleWindow::CommandExecuted, this, &W::ExecuteConsoleCommand);
    // Connect deduces R from the rows and from the receiver, and the two must agree, so the
    // receiver has to be exactly a W pointer. The accessor's span matters as well: a plain array
    // would not match the parameter.
    registry.Connect(BaseMenuUpdates(), static_cast<W*>(this));

    // Unlike the menu updates above, this call and the ones below also mark each linked action,
    // which is what IsConnected reports.
    registry.Connect(BasePanelSlots(), monitorPanel);
    registry.Connect(BasePanelToggles(), monitorPanel);
    registry.Connect(BaseWindowSlots(), static_cast<W*>(this));
    registry.Connect(BaseWindowToggles(), static_cast<W*>(this));
    // Qt drops these links when the engine object is destroyed; another AvManager in its place
    // would have to be connected again.
    registry.Connect(BaseEngineToggles(), manager->GetAvManager());
    registry.Connect(BaseProjectPanelSlots(), projectPanel);
    // Exit goes through the close sequence, save prompt included. Its key
    // quits from every window of the player (the console, the note editor,
    // a tool dialog), as the application menu's Quit does on the Mac; a
    // modal dialog still holds it.
    registry.Get(A::Exit)->setShortcutContext(Qt::ApplicationShortcut);
    // Linked by hand because QWidget::close returns bool and so does not fit the void slot of a
    // SlotRow.
    connect(registry.Get(A::Exit), &QAction::triggered, this, &QWidget::close);
    // The link above bypasses Connect, so without this call IsConnected would report Exit as
    // unlinked.
    registry.MarkConnected(A::Exit);

    // The panel's open requests pass directly to the project panel, arguments included. The
    // signatures are checked at compile time, so a changed signal needs its slot changed along
    // with it.
    connect(monitorPanel, &P::OpenUrlsRequested, projectPanel, &ProjectPanel::OpenUrls);
    connect(monitorPanel, &P::OpenTimelinesRequested, projectPanel, &ProjectPanel::OpenTimelines);
    connect(monitorPanel, &P::OpenFolderRequested, projectPanel, &ProjectPanel::OpenFolder);
    connect(monitorPanel, &P::OpenProjectRequested, projectPanel, &ProjectPanel::OpenProjectFile);
    connect(monitorPanel, &P::TimeControlDisplayFrameChanged, this, &W::UpdateDisplayFrame);
    connect(monitorPanel, &P::ViewerResizeRequested, this, &W::ResizeViewer);
    connect(monitorPanel, &P::ToggleSideBarRequested, this, &W::ToggleSideBarVisibility);
    connect(monitorPanel, &P::ToggleNotesSideBarRequested, this, &W::ToggleNotesSideBarVisibility);
    // Full screen is reached in two ways: this request calls ToggleFullscreen, while the
    // Fullscreen action calls SetFullscreenEnabled with its check state. A change to one must take
    // the other into account.
    connect(monitorPanel, &P::ToggleFullscreenRequested, this, &W::ToggleFullscreen);
    connect(sideBar, &SideBarWidget::SideBarVisibilityChangeRequested, this, &W::SetSideBarVisible);
    connect(sideBar, &SideBarWidget::MoveSideBarRequested, this, &W::SetSideBarLeft);
    connect(sideBar, &SideBarWidget::TimelineNameChanged, this, &W::SetTimelineName);
    // From here the side bar's requests go to the monitor panel directly, without passing through
    // the window.
    connect(sideBar, &SideBarWidget::PlaybackRangeChangeRequested, monitorPanel, &P::SetPlaybackRangeByFrame);
    connect(sideBar, &SideBarWidget::TimeControlFrameOffsetOverrideChangeRequested, monitorPanel,
            &P::SetTimeControlFrameOffsetOverride);
    connect(sideBar, &SideBarWidget::PanZoomChangeRequested, monitorPanel, &P::SetPanAndZoom);
}
