/*
 * Assembles the project section: it creates the panel, puts four command buttons in the header and
 * wires the panel's name, drag and focus signals to the section. Header buttons are shown while
 * the pointer is inside, and the panel's drag and focus states go to SetPanelActive. Focus that
 * reaches the section is handed on to the panel, after a mouse click has had its chance to run a
 * button's command.
 */
#include "ui/sidebar/ProjectViewWidget.h"

#include "app/Settings.h"
#include "ui/controls/FlatButton.h"
#include "ui/controls/IconImage.h"
#include "ui/sidebar/ProjectPanel.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

ProjectViewWidget::ProjectViewWidget(ProjectManager* projectManager, KeyBindingManager* keyBindings,
                                     QWidget* parent)
    : SideBarViewWidget(keyBindings, parent)
{
    SetTitle(QStringLiteral("PROJECT VIEW"));
    projectPanel = new ProjectPanel(projectManager);

    auto makeButton = [this](const char* image, const QString& toolTip, void (ProjectPanel::*command)()) {
        FlatButton* button = FlatButton::Create(IconImage(QLatin1String(image)), GetHeaderButtonSize(), 3, toolTip);
        button->setParent(this);
        AddHeaderButton(button);
        GetHeaderLayout()->addWidget(button);
        // The command is captured by value because makeButton's parameters are gone when the
        // button is used; the panel is read through this at that time.
        AddHeaderCommand(button, [this, command] { (projectPanel->*command)(); });
        return button;
    };
    newFolderButton = makeButton(":/icons/new_folder.png", tr("New Folder"), &ProjectPanel::NewFolder);
    newTimelineButton = makeButton(":/icons/new_timeline.png", tr("New Timeline"), &ProjectPanel::NewTimeline);
    importFileButton = makeButton(":/icons/import_file.png", tr("Import File(s)"), &ProjectPanel::ImportFile);
    deleteButton = makeButton(":/icons/delete.png", tr("Delete"), &ProjectPanel::DeleteSelected);
    GetContentLayout()->addWidget(projectPanel);

    connect(projectPanel, &ProjectPanel::ProjectNameChanged, this, &ProjectViewWidget::SetTitle);
    connect(projectPanel, &ProjectPanel::DragInProgressStateChanged, this, &ProjectViewWidget::SetPanelActive);
    // Queued: a press on a header button takes the focus off the tree, and
    // unpinning the buttons at once would hide the pressed button in the
    // middle of its press (the system then drops its release).
    connect(projectPanel, &ProjectPanel::FocusChanged, this, &ProjectViewWidget::SetPanelActive,
            Qt::QueuedConnection);

    SetExpanded(settings::sideBarProjectExpanded);
}

void ProjectViewWidget::UpdateExpandedState()
{
    SideBarViewWidget::UpdateExpandedState();
    settings::sideBarProjectExpanded = IsExpanded();
    // The panel is null until the constructor has created it; a call before that only stores the
    // state.
    if (projectPanel)
        projectPanel->setVisible(IsExpanded());
}

void ProjectViewWidget::enterEvent(QEnterEvent* event)
{
    SideBarViewWidget::enterEvent(event);
    SetHeaderButtonsVisible(true);
}

void ProjectViewWidget::leaveEvent(QEvent* event)
{
    SideBarViewWidget::leaveEvent(event);
    SetHeaderButtonsVisible(false);
}

void ProjectViewWidget::focusInEvent(QFocusEvent* event)
{
    SideBarViewWidget::focusInEvent(event);
    // Focus arriving by keyboard or from code must not trigger whichever button happens to lie
    // under the pointer.
    if (event->reason() == Qt::MouseFocusReason)
        RunHeaderCommandUnderCursor();
    projectPanel->setFocus(Qt::OtherFocusReason);
}
