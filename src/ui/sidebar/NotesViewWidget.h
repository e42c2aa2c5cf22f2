#pragma once

#include "ui/sidebar/SideBarViewWidget.h"

class FlatButton;
class KeyBindingManager;
class NotesPanel;
class ProjectManager;
class TimeControlBaseWidget;

// The notes section: a side-bar view titled "NOTES" with one header button,
// "Add/Edit Note", over the NotesPanel. While the view is hovered or has the
// focus the cards offer their buttons. It is never collapsed by code of its
// own and keeps no expanded-state setting.
//
// GUI thread only.
class NotesViewWidget : public SideBarViewWidget
{
    Q_OBJECT

public:
    NotesViewWidget(ProjectManager* projectManager, KeyBindingManager* keyBindings,
                    TimeControlBaseWidget* timeControl, QWidget* parent = nullptr);

    void UpdateExpandedState() override;
    void UpdateKeyBindings();
    NotesPanel* GetNotesPanel() const { return notesPanel; }
    FlatButton* GetAddEditButton() const { return addEditButton; }

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void SetCardsActive(bool active);
    bool IsEditorVisible() const;

    NotesPanel* notesPanel = nullptr;
    FlatButton* addEditButton = nullptr;
};
