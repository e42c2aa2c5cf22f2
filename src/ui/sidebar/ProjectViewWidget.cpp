#include "ui/sidebar/ProjectViewWidget.h"

#include "app/Settings.h"
#include "ui/controls/FlatButton.h"
#include "ui/controls/IconImage.h"
#include "ui/sidebar/ProjectPanel.h"

#include <QCursor>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

ProjectViewWidget::ProjectViewWidget(ProjectManager* projectManager, KeyBindingManager* keyBindings,
                                     QWidget* parent)
    : SideBarViewWidget(keyBindings, parent)
{
    SetTitle(QStringLiteral("PROJECT VIEW"));
    projectPanel = new ProjectPanel(projectManager);

    auto makeButton = [this](const char* image, const QString& toolTip) {
        FlatButton* button = FlatButton::Create(IconImage(QLatin1String(image)), GetHeaderButtonSize(), 3, toolTip);
        button->setParent(this);
        AddHeaderButton(button);
        GetHeaderLayout()->addWidget(button);
        return button;
    };
    newFolderButton = makeButton(":/icons/new_folder.png", tr("New Folder"));
    newTimelineButton = makeButton(":/icons/new_timeline.png", tr("New Timeline"));
    importFileButton = makeButton(":/icons/import_file.png", tr("Import File(s)"));
    deleteButton = makeButton(":/icons/delete.png", tr("Delete"));
    GetContentLayout()->addWidget(projectPanel);

    connect(projectPanel, &ProjectPanel::ProjectNameChanged, this, &ProjectViewWidget::SetTitle);
    connect(projectPanel, &ProjectPanel::DragInProgressStateChanged, this, &ProjectViewWidget::SetPanelActive);
    connect(projectPanel, &ProjectPanel::FocusChanged, this, &ProjectViewWidget::SetPanelActive);

    SetExpanded(settings::sideBarProjectExpanded);
}

void ProjectViewWidget::UpdateExpandedState()
{
    SideBarViewWidget::UpdateExpandedState();
    settings::sideBarProjectExpanded = IsExpanded();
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
    if (event->reason() == Qt::MouseFocusReason) {
        const QPoint global = QCursor::pos();
        const struct
        {
            FlatButton* button;
            void (ProjectPanel::*command)();
        } commands[] = {
            {newFolderButton, &ProjectPanel::NewFolder},
            {newTimelineButton, &ProjectPanel::NewTimeline},
            {importFileButton, &ProjectPanel::ImportFile},
            {deleteButton, &ProjectPanel::DeleteSelected},
        };
        for (const auto& entry : commands) {
            if (entry.button->isVisible() && entry.button->rect().contains(entry.button->mapFromGlobal(global)))
                (projectPanel->*entry.command)();
        }
    }
    projectPanel->setFocus(Qt::OtherFocusReason);
}
