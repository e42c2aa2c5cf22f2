/*
 * Holds a single notes view that fills the whole widget and passes requests on to it or, past it,
 * straight to its NotesPanel. The requests use the view without a null check, relying on the
 * constructor having made it.
 */
#include "ui/sidebar/NotesSideBarWidget.h"

#include "ui/sidebar/NotesPanel.h"
#include "ui/sidebar/NotesViewWidget.h"

#include <QVBoxLayout>

NotesSideBarWidget::NotesSideBarWidget(ProjectManager* projectManager, KeyBindingManager* keyBindings,
                                       TimeControlBaseWidget* timeControl, QWidget* parent)
    : QWidget(parent)
    , keyBindings(keyBindings)
{
    setAutoFillBackground(true);
    // Made without a parent; adding it to the layout below makes it a child of this widget, which
    // then deletes it.
    notesView = new NotesViewWidget(projectManager, keyBindings, timeControl);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(notesView);
}

void NotesSideBarWidget::UpdateKeyBindings()
{
    notesView->UpdateKeyBindings();
}

// hasFocus is true for the view itself only, so nothing is deleted while one of its child widgets
// has the focus.
void NotesSideBarWidget::DeleteSelectedNoteIfFocused()
{
    if (notesView->hasFocus())
        notesView->GetNotesPanel()->DeleteSelectedNote();
}

void NotesSideBarWidget::MoveEditorWindowBy(QPoint offset)
{
    notesView->GetNotesPanel()->MoveEditorWindowBy(offset);
}

void NotesSideBarWidget::AddOrEditNote()
{
    notesView->GetNotesPanel()->AddOrEditNote();
}

void NotesSideBarWidget::DeleteSelectedNote()
{
    notesView->GetNotesPanel()->DeleteSelectedNote();
}

void NotesSideBarWidget::DeleteAllNotes()
{
    notesView->GetNotesPanel()->DeleteAllNotes();
}

void NotesSideBarWidget::OnBookmarkSeeked()
{
    notesView->GetNotesPanel()->ScrollToSelectedNote();
}
