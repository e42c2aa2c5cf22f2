// The edition's action states and commands.
#include "ui/mainwindow/LumivaneX.h"

#include "app/AppPaths.h"
#include "app/KeyBindingIds.h"
#include "app/Settings.h"
#include "project/ProjectManager.h"
#include "ui/controls/UiDialogs.h"
#include "ui/mainwindow/MonitorPanel.h"
#include "ui/sidebar/NoteImportDialog.h"
#include "ui/sidebar/NotesCsv.h"
#include "ui/sidebar/ProjectSettingsDialog.h"

#include <QDialog>
#include <QDockWidget>
#include <QFileInfo>
#include <QLayout>
#include <QUndoStack>
#include <QUndoView>
#include <QVBoxLayout>

namespace {

// Extends the base window's menu updates with this edition's entries and carries out the commands
// behind them. The update overrides run the base version first, then set their own actions from
// the settings and the monitor panel, mostly by matching the value in an action's data against the
// current one. Toggles write straight to the settings. The undo and redo keys are moved between
// two pairs of actions, and the dialogs are kept after their first use so that later calls show
// the same objects.
void Check(const ActionRegistry& registry, ActionId id, bool checked)
{
    if (QAction* action = registry.Get(id))
        action->setChecked(checked);
}

// Asks for the file of a notes import or export, starting in the folder the
// last one of its kind used (the Documents folder at first, for the whole
// process; GUI thread) and remembering the chosen file's folder. Empty when
// the dialog was cancelled.
QString AskNotesCsvPath(QWidget* parent, bool import)
{
    // Both folders are set on the first call of either kind and then change separately, so an
    // export does not move the folder the next import starts in.
    static QString importDir = GetDocumentsDirPath();
    static QString exportDir = GetDocumentsDirPath();
    // A reference, so the assignment after the dialog updates the static itself and not a copy.
    QString& lastDir = import ? importDir : exportDir;
    const QString path =
        import ? UiDialogs::GetOpenFileName(parent, QStringLiteral("Select CSV File"), lastDir,
                                            QStringLiteral("CSV Files (*.csv);;All Files (*.*)"))
               : UiDialogs::GetSaveFileName(parent, QStringLiteral("Export Notes"), lastDir,
                                            QStringLiteral("CSV Files (*.csv)"));
    // Choosing /work/a/notes.csv stores /work/a; a cancelled dialog keeps the earlier folder.
    if (!path.isEmpty())
        lastDir = QFileInfo(path).absolutePath();
    return path;
}

} // namespace

void LumivaneX::SetAnnotationShortcutsEnabled(bool enable)
{
    KeyBindingManager* keys = GetKeyBindings();
    // Both project actions must be registered before the first call, which is why CreateActions
    // calls this as its last step.
    QAction* projectUndo = registry.Get(ActionId::ProjectUndo);
    QAction* projectRedo = registry.Get(ActionId::ProjectRedo);
    if (enable) {
        // The losing pair gives up its keys before the other gets them. Two enabled actions with
        // one shortcut in the same window are ambiguous to Qt, which then triggers neither.
        projectUndo->setShortcuts({});
        projectRedo->setShortcuts({});
        keys->SetAction(kb::undo, registry.Get(ActionId::UndoActive));
        keys->SetAction(kb::redo, registry.Get(ActionId::RedoActive));
    } else {
        registry.Get(ActionId::UndoActive)->setShortcuts({});
        registry.Get(ActionId::RedoActive)->setShortcuts({});
        if (settings::projectUndoEnabled) {
            keys->SetAction(kb::undo, projectUndo);
            keys->SetAction(kb::redo, projectRedo);
        }
    }
    // Comes last, once the bindings have been pointed at their new actions.
    keys->ApplyBindings();
}

void LumivaneX::UpdateFileActions()
{
    LumivaneBase::UpdateFileActions();
    registry.Get(ActionId::ImportProject)->setEnabled(true);
    registry.Get(ActionId::ExportToFile)->setEnabled(true);
}

void LumivaneX::UpdateVideoActions()
{
    LumivaneBase::UpdateVideoActions();
    const int layout = static_cast<int>(monitorPanel->CurrentViewerLayoutType());
    // A layout whose value none of these four actions carries leaves all four unchecked.
    for (const ActionId id : {ActionId::LayoutAB, ActionId::LayoutHorizontal, ActionId::LayoutVertical, ActionId::LayoutGrid})
        Check(registry, id, registry.Get(id)->data().toInt() == layout);
    Check(registry, ActionId::WipeSnap, settings::wipeSnapEnabled);
    Check(registry, ActionId::WipeSnapGuides, settings::wipeSnapGuidesEnabled);
    const float transparency = monitorPanel->ViewerTransparency();
    for (int i = ToIndex(ActionId::TransparencyOff); i <= ToIndex(ActionId::Transparency100); ++i) {
        QAction* action = registry.Get(static_cast<ActionId>(i));
        // The comparison is exact, so a transparency that lies between two entries marks none of
        // them.
        action->setChecked(action->data().toFloat() == transparency);
    }
    // The text names the next step, so a visible HUD offers "Hide HUD"; the element marks below
    // keep their own settings either way.
    registry.Get(ActionId::ShowHud)->setText(settings::hudVisible ? QStringLiteral("Hide HUD") : QStringLiteral("Show HUD"));
    Check(registry, ActionId::HudFilePath, settings::hudShowFilePath);
    Check(registry, ActionId::HudFileName, settings::hudShowFileName);
    Check(registry, ActionId::HudFrame, settings::hudShowFrame);
    Check(registry, ActionId::HudPictureType, settings::hudShowPictureType);
}

void LumivaneX::UpdateBookmarkFilterActions()
{
    const int filter = static_cast<int>(monitorPanel->BookmarkFilter());
    for (const ActionId id : {ActionId::FilterOff, ActionId::FilterAnnotations, ActionId::FilterNotes})
        Check(registry, id, registry.Get(id)->data().toInt() == filter);
}

void LumivaneX::UpdateAnnotationActions()
{
    for (const ActionId id : {ActionId::AnnotationsOn, ActionId::AnnotationsOffDuringPlayback, ActionId::AnnotationsOff})
        Check(registry, id, registry.Get(id)->data().toInt() == settings::annotationVisibility);
    // QColor gives alpha as 0 to 255, so the fill actions must hold their data on that scale: an
    // opaque colour matches 255, not 100.
    const int alpha = settings::annotationBackgroundColor.alpha();
    for (int i = ToIndex(ActionId::BgFillOff); i <= ToIndex(ActionId::BgFill100); ++i) {
        QAction* action = registry.Get(static_cast<ActionId>(i));
        action->setChecked(action->data().toInt() == alpha);
    }
    Check(registry, ActionId::Ghosting, monitorPanel->GhostingEnabled());
    Check(registry, ActionId::HoldFrames, monitorPanel->HoldAnnotationFramesEnabled());
}

void LumivaneX::UpdateToolsActions()
{
    LumivaneBase::UpdateToolsActions();
    Check(registry, ActionId::ViewerControls, monitorPanel->ViewerControlsVisible());
    Check(registry, ActionId::SideBar, settings::sideBarVisible);
    // Names the side the bar would go to: a bar on the left reads "Move Side Bar Right".
    registry.Get(ActionId::MoveSideBar)
        ->setText(QStringLiteral("Move Side Bar %1").arg(settings::sideBarLeft ? QStringLiteral("Right") : QStringLiteral("Left")));
    Check(registry, ActionId::AnnotationTools, monitorPanel->AnnotationDrawingEnabled());
}

void LumivaneX::SetSideBarVisible(bool visible)
{
    // Written before the dock changes, so code that reacts to the dock's visibility reads the new
    // value.
    settings::sideBarVisible = visible;
    // Keeps the mark right when the call does not come from the action. If the mark already
    // matches, setChecked emits nothing, so a toggle cannot loop back through here.
    Check(registry, ActionId::SideBar, visible);
    GetSideBarDock()->setVisible(visible);
}

void LumivaneX::SetNotesSideBarVisible(bool visible)
{
    settings::notesVisible = visible;
    // None of the update functions here sets the Notes mark, so it is brought in step with the
    // dock at this point.
    Check(registry, ActionId::Notes, visible);
    GetNotesDock()->setVisible(visible);
}

// These two flip only the setting; the check marks follow in UpdateVideoActions.
void LumivaneX::ToggleABWipeSnap() { settings::wipeSnapEnabled = !settings::wipeSnapEnabled; }
void LumivaneX::ToggleABWipeSnapGuides() { settings::wipeSnapGuidesEnabled = !settings::wipeSnapGuidesEnabled; }

void LumivaneX::ToggleHudElementBySender()
{
    // sender() is null when the slot is called directly and not through a signal; no flag changes
    // then.
    const QObject* from = sender();
    // Pairs each action with the setting it flips. A new HUD element needs a row here and a
    // matching check in UpdateVideoActions.
    const struct
    {
        ActionId id;
        bool* flag;
    } kElements[] = {
        {ActionId::HudFilePath, &settings::hudShowFilePath},
        {ActionId::HudFileName, &settings::hudShowFileName},
        {ActionId::HudFrame, &settings::hudShowFrame},
        {ActionId::HudPictureType, &settings::hudShowPictureType},
    };
    for (const auto& element : kElements)
        if (from && from == registry.Get(element.id))
            *element.flag = !*element.flag;
    monitorPanel->RefreshViewerOverlay();
}

void LumivaneX::ShowImportNotesDialog()
{
    if (isFullScreen() || !GetProjectManager()->HasPrimaryTimelineItem())
        return;
    const QString path = AskNotesCsvPath(this, true);
    if (path.isEmpty())
        return;
    if (!noteImportDialog)
        noteImportDialog = new NoteImportDialog(GetProjectManager(), this);
    // A file that does not load shows no import dialog, but the object stays for the next try.
    if (noteImportDialog->LoadCsvFile(path)) {
        // The dialog is reused, so its size is fitted again to the content just loaded.
        noteImportDialog->adjustSize();
        UiDialogs::ExecDialog(*noteImportDialog);
    }
}

void LumivaneX::ExportNotesToCsv()
{
    if (isFullScreen() || !GetProjectManager()->HasPrimaryTimelineItem())
        return;
    const QString path = AskNotesCsvPath(this, false);
    // The notes are fetched after the file dialog closes, so the file gets them as they stand
    // then.
    if (!path.isEmpty())
        NotesCsv::WriteNotesFile(path, GetProjectManager()->GetPrimaryTimelineNotes());
}

void LumivaneX::ShowExportToFileDialog()
{
    if (!isFullScreen())
        monitorPanel->ShowExportDialog();
}

void LumivaneX::ShowProjectSettingsDialog()
{
    if (isFullScreen())
        return;
    if (!projectSettingsDialog) {
        projectSettingsDialog = new ProjectSettingsDialog(GetProjectManager(), this);
        // Activating the layout first makes the size hint valid before the dialog has been shown.
        // This runs only at creation, so a size the user sets later is kept.
        projectSettingsDialog->layout()->activate();
        projectSettingsDialog->resize(projectSettingsDialog->sizeHint());
    }
    projectSettingsDialog->show();
}

void LumivaneX::ShowUndoDialog()
{
    if (isFullScreen())
        return;
    if (!undoDialog) {
        undoDialog = new QDialog(this);
        undoDialog->setWindowTitle(QStringLiteral("Command List"));
        undoDialog->setMinimumSize(200, 200);
        auto* layout = new QVBoxLayout(undoDialog);
        layout->setContentsMargins(0, 0, 0, 0);
        // The layout hands the view to the dialog as its child. QUndoView follows the stack by
        // itself, so showing the dialog again needs no refresh.
        layout->addWidget(new QUndoView(GetProjectManager()->GetUndoStack()));
    }
    undoDialog->show();
}
