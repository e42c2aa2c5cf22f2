#pragma once

#include "ui/mainwindow/LumivaneBase.h"

class NoteImportDialog;
class ProjectSettingsDialog;
class QDialog;
class QKeyEvent;

// The main window of the program. The constructor runs the base's start-up
// steps (Initialize) with this edition's overrides: its own actions after
// the base's (XActionTable.cpp), their connections (XWiring.cpp), their
// states and commands (LumivaneXCommands.cpp). The window shows itself once
// the event loop runs (a launch that hands its arguments to a running
// instance never runs it, and destroys the window unshown).
//
// GUI thread only.
class LumivaneX : public LumivaneBase
{
    Q_OBJECT

public:
    explicit LumivaneX(const QStringList& paths, QWidget* parent = nullptr);
    ~LumivaneX() override;

public slots:
    // The undo and redo keys go to the annotation layer while the
    // annotation bars show, else to the project (when project undo is on).
    void SetAnnotationShortcutsEnabled(bool enable);
    void UpdateFileActions() override;
    void UpdateVideoActions() override;
    void UpdateBookmarkFilterActions();
    void UpdateAnnotationActions();
    void UpdateToolsActions() override;
    void SetSideBarVisible(bool visible) override;
    void SetNotesSideBarVisible(bool visible) override;
    void ToggleABWipeSnap();
    void ToggleABWipeSnapGuides();
    void ToggleHudElementBySender();
    // The commands below open nothing in full screen; the notes ones also
    // need a primary timeline that belongs to a project item.
    void ShowImportNotesDialog();
    // Writes the primary timeline's notes as CSV (NotesCsv) to a chosen
    // file; a failed write leaves an older file whole.
    void ExportNotesToCsv();
    void ShowExportToFileDialog();
    void ShowProjectSettingsDialog();
    void ShowUndoDialog();
    void ApplicationEscape() override;

protected:
    void CreateActions() override;
    void CreateMenus() override;
    void CreateConnections() override;
    void CreateExtraConnections() override;
    // Control held over the window reaches the viewer (cursor, Ctrl-drag).
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    // The three dialogs: first use, children of the window.
    ProjectSettingsDialog* projectSettingsDialog = nullptr;
    NoteImportDialog* noteImportDialog = nullptr;
    QDialog* undoDialog = nullptr;
};
