#pragma once

#include <QPoint>
#include <QWidget>

class KeyBindingManager;
class NotesViewWidget;
class ProjectManager;
class TimeControlBaseWidget;

// The widget of the main window's notes dock: one NotesViewWidget, to which
// it forwards the main window's requests.
//
// GUI thread only.
class NotesSideBarWidget : public QWidget
{
    Q_OBJECT

public:
    NotesSideBarWidget(ProjectManager* projectManager, KeyBindingManager* keyBindings,
                       TimeControlBaseWidget* timeControl, QWidget* parent = nullptr);

    void UpdateKeyBindings();
    // Only while the notes view has the keyboard focus (the application's
    // Delete key).
    void DeleteSelectedNoteIfFocused();
    void MoveEditorWindowBy(QPoint offset);
    void AddOrEditNote();
    void DeleteSelectedNote();
    void DeleteAllNotes();
    void OnBookmarkSeeked();
    NotesViewWidget* GetNotesView() const { return notesView; }

private:
    KeyBindingManager* keyBindings = nullptr; // not owned
    NotesViewWidget* notesView = nullptr;
};
