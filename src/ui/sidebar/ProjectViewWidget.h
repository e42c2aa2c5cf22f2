#pragma once

#include "ui/sidebar/SideBarViewWidget.h"

class FlatButton;
class KeyBindingManager;
class ProjectManager;
class ProjectPanel;

// The project section of the side bar: a collapsible section holding the
// project panel, titled with the project's name, with four header buttons
// (new folder, new timeline, import a file, delete). The buttons take no
// focus: a click on one gives the section the focus, and the focus-in
// handler runs the command of the button under the pointer before passing
// the focus on to the tree; when the tree's losing the focus hid the
// buttons first, the button's own click runs it (once per click either
// way). The expanded state is kept in sideBarProjectExpanded. GUI thread
// only.
class ProjectViewWidget : public SideBarViewWidget
{
    Q_OBJECT

public:
    ProjectViewWidget(ProjectManager* projectManager, KeyBindingManager* keyBindings, QWidget* parent = nullptr);

    ProjectPanel* GetProjectPanel() const { return projectPanel; }
    void UpdateExpandedState() override;

protected:
    void focusInEvent(QFocusEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    ProjectPanel* projectPanel = nullptr;
    FlatButton* newFolderButton = nullptr;
    FlatButton* newTimelineButton = nullptr;
    FlatButton* importFileButton = nullptr;
    FlatButton* deleteButton = nullptr;
};
