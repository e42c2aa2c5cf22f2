// The edition's action rows by receiver.
#include "ui/mainwindow/LumivaneX.h"
#include "ui/mainwindow/MonitorPanel.h"
#include "ui/mainwindow/XTables.h"
#include "ui/sidebar/NotesSideBarWidget.h"
#include "ui/sidebar/ProjectPanel.h"

namespace {

using A = ActionId;
using P = MonitorPanel;
using X = LumivaneX;
using N = NotesSideBarWidget;
using PP = ProjectPanel;

// Each row pairs an action with the panel slot it runs and holds no value for that slot. Where
// several actions share one, as Transparency25 and Transparency75 share
// SetViewerTransparencyBySender, the row does not tell them apart: the slot has to learn which
// action fired from the sender. A new row of that kind therefore also needs an action the slot can
// recognise, and calling such a slot directly, without a signal, gives it no sender.
constexpr SlotRow<P> kPanelSlots[] = {
    {A::LayoutAB, &P::ToggleViewerLayoutBySender},
    {A::LayoutHorizontal, &P::ToggleViewerLayoutBySender},
    {A::LayoutVertical, &P::ToggleViewerLayoutBySender},
    {A::LayoutGrid, &P::ToggleViewerLayoutBySender},
    {A::ToggleTransparency, &P::ToggleViewerTransparency},
    {A::TransparencyOff, &P::SetViewerTransparencyBySender},
    {A::Transparency25, &P::SetViewerTransparencyBySender},
    {A::Transparency50, &P::SetViewerTransparencyBySender},
    {A::Transparency75, &P::SetViewerTransparencyBySender},
    {A::Transparency100, &P::SetViewerTransparencyBySender},
    {A::CycleBackground, &P::CycleViewerBackground},
    {A::BackgroundBlack, &P::SetViewerBackgroundBySender},
    {A::BackgroundMedium, &P::SetViewerBackgroundBySender},
    {A::BackgroundLight, &P::SetViewerBackgroundBySender},
    {A::BackgroundWhite, &P::SetViewerBackgroundBySender},
    {A::ShowHud, &P::ToggleHudVisibility},
    {A::HudOptions, &P::ShowHudOptionsPopUp},
    {A::ToggleWipe, &P::ToggleABWipe},
    {A::ResetWipe, &P::ResetABWipe},
    {A::EmptyBookmarks, &P::RemoveEmptyBookmarks},
    {A::CycleFilters, &P::CycleBookmarkFilters},
    {A::FilterOff, &P::SetBookmarkFilterBySender},
    {A::FilterAnnotations, &P::SetBookmarkFilterBySender},
    {A::FilterNotes, &P::SetBookmarkFilterBySender},
    {A::AnnotationsOn, &P::SetAnnotationVisibilityBySender},
    {A::AnnotationsOffDuringPlayback, &P::SetAnnotationVisibilityBySender},
    {A::AnnotationsOff, &P::SetAnnotationVisibilityBySender},
    {A::ToolPencil, &P::SetAnnotationToolBySender},
    {A::ToolLaserPointer, &P::SetAnnotationToolBySender},
    {A::ToolEraser, &P::SetAnnotationToolBySender},
    {A::ToolText, &P::SetAnnotationToolBySender},
    {A::ToolArrow, &P::SetAnnotationToolBySender},
    {A::ToolEllipse, &P::SetAnnotationToolBySender},
    {A::ToolRectangle, &P::SetAnnotationToolBySender},
    {A::Eyedropper, &P::ToggleEyedropper},
    {A::IncreaseToolSize, &P::IncreaseAnnotationToolSize},
    {A::DecreaseToolSize, &P::DecreaseAnnotationToolSize},
    {A::ToggleBgFill, &P::ToggleAnnotationBackgroundOpacity},
    {A::BgFillOff, &P::SetAnnotationBackgroundOpacityBySender},
    {A::BgFill25, &P::SetAnnotationBackgroundOpacityBySender},
    {A::BgFill50, &P::SetAnnotationBackgroundOpacityBySender},
    {A::BgFill75, &P::SetAnnotationBackgroundOpacityBySender},
    {A::BgFill100, &P::SetAnnotationBackgroundOpacityBySender},
    {A::BgFillColor, &P::SelectAnnotationBackgroundFillColor},
    {A::CutAnnotation, &P::CutBookmark},
    {A::CopyAnnotation, &P::CopyBookmark},
    {A::PasteAnnotation, &P::PasteBookmark},
    {A::HoldFrames, &P::ToggleHoldAnnotationFrames},
    {A::Ghosting, &P::ToggleGhosting},
    {A::ToggleLayer, &P::ToggleActiveLayer},
    {A::ClearForeground, &P::ClearForegroundLayer},
    {A::ClearBackground, &P::ClearBackgroundLayer},
    {A::ClearActive, &P::ClearActiveLayer},
    {A::RemoveAllFrames, &P::RemoveFgAnnotations},
    {A::UndoActive, &P::UndoAnnotation},
    {A::RedoActive, &P::RedoAnnotation},
    {A::ViewerControls, &P::ToggleViewerControlsVisibility},
};

// This slot sets the visibility instead of flipping it, so it needs to be given a state, which a
// plain slot row does not supply.
constexpr ToggleRow<P> kPanelToggles[] = {
    {A::AnnotationTools, &P::SetAnnotationToolbarVisible},
};

// The window is the receiver here even for some actions whose neighbours belong to the panel:
// ToggleWipe and ResetWipe are in kPanelSlots but the two snap actions are here, and ShowHud is
// there but the four HUD elements, which share one slot, are here.
constexpr SlotRow<X> kWindowSlots[] = {
    {A::ExportToFile, &X::ShowExportToFileDialog},
    {A::RecentCommands, &X::ShowUndoDialog},
    {A::ProjectSettings, &X::ShowProjectSettingsDialog},
    {A::ImportNotesCsv, &X::ShowImportNotesDialog},
    {A::ExportNotesCsv, &X::ExportNotesToCsv},
    {A::HudFilePath, &X::ToggleHudElementBySender},
    {A::HudFileName, &X::ToggleHudElementBySender},
    {A::HudFrame, &X::ToggleHudElementBySender},
    {A::HudPictureType, &X::ToggleHudElementBySender},
    {A::WipeSnap, &X::ToggleABWipeSnap},
    {A::WipeSnapGuides, &X::ToggleABWipeSnapGuides},
    {A::MoveSideBar, &X::ToggleSideBarPosition},
};

// Both side bars can also be asked for from the tools display, whose buttons go through the
// panel's ToggleSideBarRequested and ToggleNotesSideBarRequested rather than these setters.
constexpr ToggleRow<X> kWindowToggles[] = {
    {A::SideBar, &X::SetSideBarVisible},
    {A::Notes, &X::SetNotesSideBarVisible},
};

// "Import Project..." joins the project panel in CreateExtraConnections.
constexpr SlotRow<PP> kProjectPanelSlots[] = {
    {A::EditionFile, &PP::ImportFiles},
    {A::ImportFolder, &PP::ImportFolder},
    {A::SwapABTimelines, &PP::SwapViewers},
    {A::ClearViewerTimelines, &PP::ClearAllViewers},
};

// The row type names the receiver's class, so a slot of an unrelated class put in this table does
// not compile.
constexpr SlotRow<N> kNotesSlots[] = {
    {A::AddEditNote, &N::AddOrEditNote},
    {A::DeleteCurrentNote, &N::DeleteSelectedNote},
    {A::DeleteAllNotes, &N::DeleteAllNotes},
};

// These rows are keyed by menu, not by action: the slot refreshes the actions of that menu instead
// of carrying one out.
constexpr ShowRow<X> kMenuUpdates[] = {
    {MenuId::Annotation, &X::UpdateAnnotationActions},
    {MenuId::BookmarkFilters, &X::UpdateBookmarkFilterActions},
};

} // namespace

// The span takes its length from the array's type, so a row added to a table is picked up with no
// count to change. The arrays have static storage, which keeps the returned spans valid for the
// whole run, and they are local to this file, so other code reaches them only through these
// functions.
std::span<const ShowRow<LumivaneX>> XMenuUpdates() { return kMenuUpdates; }
std::span<const SlotRow<MonitorPanel>> XPanelSlots() { return kPanelSlots; }
// C++ has no arrays of length zero, so if this table lost its single row the function would have
// to return an empty span instead.
std::span<const ToggleRow<MonitorPanel>> XPanelToggles() { return kPanelToggles; }
std::span<const SlotRow<LumivaneX>> XWindowSlots() { return kWindowSlots; }
std::span<const ToggleRow<LumivaneX>> XWindowToggles() { return kWindowToggles; }
std::span<const SlotRow<ProjectPanel>> XProjectPanelSlots() { return kProjectPanelSlots; }
std::span<const SlotRow<NotesSideBarWidget>> XNotesSlots() { return kNotesSlots; }
