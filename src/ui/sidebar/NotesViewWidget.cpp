/*
 * Puts a NotesPanel under a header with an add/edit button and decides when the controls can be
 * used. Focus and hover events all lead to SetCardsActive, which switches the card buttons and the
 * header buttons together. Focus outranks hovering: the mouse changes nothing while the view has
 * the focus or the note editor is open.
 */
#include "ui/sidebar/NotesViewWidget.h"

#include "app/KeyBindingManager.h"
#include "ui/controls/FlatButton.h"
#include "ui/controls/IconImage.h"
#include "ui/sidebar/NoteEditorWindow.h"
#include "ui/sidebar/NotesPanel.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

constexpr int addEditNoteBinding = 130;

} // namespace

NotesViewWidget::NotesViewWidget(ProjectManager* projectManager, KeyBindingManager* keyBindings,
                                 TimeControlBaseWidget* timeControl, QWidget* parent)
    : SideBarViewWidget(keyBindings, parent)
{
    // Lets the view take the focus by click and by Tab; the focus handlers below depend on it.
    setFocusPolicy(Qt::StrongFocus);
    SetTitle(QStringLiteral("NOTES"));
    notesPanel = new NotesPanel(projectManager, timeControl);
    addEditButton = FlatButton::Create(IconImage(QStringLiteral(":/icons/edit.png")), GetHeaderButtonSize(), 3,
                                       QString());
    AddHeaderButton(addEditButton);
    GetHeaderLayout()->addWidget(addEditButton);
    GetContentLayout()->addWidget(notesPanel);
    connect(addEditButton, &FlatButton::clicked, notesPanel, &NotesPanel::AddOrEditNote);
    // Needs addEditButton to exist, since it sets that button's tooltip.
    UpdateKeyBindings();
    // The notes view keeps no expanded setting and starts open: the header's
    // arrow says so from the start.
    UpdateExpandedState();
}

void NotesViewWidget::UpdateExpandedState()
{
    SideBarViewWidget::UpdateExpandedState();
}

void NotesViewWidget::UpdateKeyBindings()
{
    const QString text = QStringLiteral("Add/Edit Note");
    const KeyBindingManager* bindings = GetKeyBindings();
    // Without key bindings the tooltip is the plain text, with no shortcut.
    addEditButton->setToolTip(bindings ? bindings->GetTitleWithShortcut(addEditNoteBinding, text) : text);
}

void NotesViewWidget::SetCardsActive(bool active)
{
    notesPanel->SetCardButtonsEnabled(active);
    SetHeaderButtonsVisible(active);
}

// The editor window is null until a note is first opened, which counts as not visible.
bool NotesViewWidget::IsEditorVisible() const
{
    const NoteEditorWindow* editor = notesPanel->GetEditorWindow();
    return editor && editor->isVisible();
}

void NotesViewWidget::focusInEvent(QFocusEvent* event)
{
    SideBarViewWidget::focusInEvent(event);
    SetCardsActive(true);
}

// Switches the controls off even with the mouse still over the view; they come back on the next
// enter or focus.
void NotesViewWidget::focusOutEvent(QFocusEvent* event)
{
    SideBarViewWidget::focusOutEvent(event);
    SetCardsActive(false);
}

// Hovering counts only while the view has no focus and the editor is closed.
void NotesViewWidget::enterEvent(QEnterEvent* event)
{
    SideBarViewWidget::enterEvent(event);
    if (!hasFocus() && !IsEditorVisible())
        SetCardsActive(true);
}

// If the mouse leaves while the editor is open, the controls stay as they are, until the focus is
// lost or the mouse leaves again with the editor closed.
void NotesViewWidget::leaveEvent(QEvent* event)
{
    SideBarViewWidget::leaveEvent(event);
    if (!hasFocus() && !IsEditorVisible())
        SetCardsActive(false);
}
