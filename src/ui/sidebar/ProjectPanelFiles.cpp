// ProjectPanel: the project file commands (new, open, import a project,
// save, save as) and the unsaved-changes prompt.

#include "ui/sidebar/ProjectPanel.h"

#include "app/AppPaths.h"
#include "app/FileHelpers.h"
#include "app/Settings.h"
#include "project/ProjectManager.h"
#include "ui/controls/UiDialogs.h"

#include <QAction>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

// Guards each command that replaces the open project with ConfirmSaveChanges, and turns a command
// into a file path before ProjectManager is called. The path comes from the data of the QAction
// that triggered the slot, read through sender(), or else from a file dialog. When no action is
// the sender, the data string is empty, which leads to the dialog. An empty path means cancelled
// throughout, and lastProjectDirPath carries the last used directory from one dialog to the next.
QString ProjectPanel::ActionDataString() const
{
    const auto* action = qobject_cast<QAction*>(sender());
    return action ? action->data().toString() : QString();
}

bool ProjectPanel::ConfirmSaveChanges()
{
    if (projectManager->IsClean())
        return true;
    // In mode 1 a modified project that has no file path yet is let go without a prompt. Mode 0
    // asks for each modified project, and any other value never asks.
    if (settings::confirmOnClose == 1 && FileHelpers::GetProjectFilePath().isEmpty())
        return true;
    if (settings::confirmOnClose != 0 && settings::confirmOnClose != 1)
        return true;

    QMessageBox box(this);
    box.setWindowTitle(tr("Warning: Project Not Saved"));
    box.setText(tr("Save changes to <b>%1</b> project?").arg(projectManager->GetProjectName()));
    box.setStandardButtons(QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
    box.button(QMessageBox::Save)->setText(tr("Save"));
    box.button(QMessageBox::Discard)->setText(tr("Don't Save"));
    switch (UiDialogs::ExecMessageBox(box)) {
    case QMessageBox::Discard:
        return true;
    case QMessageBox::Save:
        SaveProject();
        // SaveProject returns nothing, so the clean state tells whether it worked. A cancelled
        // path dialog or a failed write leaves the project modified, and the caller then stops.
        return projectManager->IsClean();
    default:
        return false;
    }
}

void ProjectPanel::NewProject()
{
    if (ConfirmSaveChanges())
        projectManager->NewProject(true);
}

void ProjectPanel::OpenProject()
{
    // The path is settled before the save prompt, so cancelling the file dialog ends the command
    // without asking about changes.
    const QString path = GetOpenProjectPath(tr("Open Project"));
    if (!path.isEmpty() && ConfirmSaveChanges())
        projectManager->OpenProject(path);
}

void ProjectPanel::OpenProjectFile(const QString& projectPath)
{
    if (!projectPath.isEmpty() && ConfirmSaveChanges())
        projectManager->OpenProject(projectPath);
}

void ProjectPanel::ImportProject()
{
    const QString path = GetOpenProjectPath(tr("Import Project"));
    if (!path.isEmpty())
        projectManager->LoadProject(path, false);
}

void ProjectPanel::SaveProject()
{
    if (!FileHelpers::GetProjectFilePath().isEmpty())
        projectManager->SaveProject();
    else
        SaveProjectAs();
}

// A failed save puts the previous path back, so the title and the next
// Save still name the file that holds the project.
void ProjectPanel::SaveProjectAs()
{
    const QString path = GetSaveProjectPath(tr("Save Project"));
    if (path.isEmpty())
        return;
    const QString previousPath = FileHelpers::GetProjectFilePath();
    // ProjectManager::SaveProject takes no path, so the new one has to be in place before the
    // call.
    projectManager->SetProjectPath(path);
    if (!projectManager->SaveProject())
        projectManager->SetProjectPath(previousPath);
}

QString ProjectPanel::GetOpenProjectPath(const QString& title)
{
    QString path = ActionDataString();
    if (path == mostRecentTag)
        path = GetMostRecentProject();
    // Also reached when the most recent project was asked for but there is none; the user then
    // gets the dialog.
    if (path.isEmpty()) {
        if (!fileDialogsEnabled)
            return QString();
        const QString dir = lastProjectDirPath.isEmpty() ? GetMostRecentProjectDirPath() : lastProjectDirPath;
        path = UiDialogs::GetOpenFileName(window(), title, dir, FileHelpers::GetOpenProjectFileFilter(),
                                          &projectSelectedFilter);
        if (path.isEmpty())
            return path;
    }
    const QFileInfo info(path);
    lastProjectDirPath = info.absolutePath();
    return info.absoluteFilePath();
}

QString ProjectPanel::GetSaveProjectPath(const QString& title)
{
    if (!fileDialogsEnabled)
        return QString();
    const QString dir = lastProjectDirPath.isEmpty() ? GetMostRecentProjectDirPath() : lastProjectDirPath;
    // Qt's own dialog adds no suffix of its own: a bare name chosen under the
    // project filter gets the project extension, so the saved file can be
    // found and opened as a project again.
    QString selectedFilter = FileHelpers::GetSaveProjectSelectedFilter();
    QString path = UiDialogs::GetSaveFileName(window(), title, dir, FileHelpers::GetSaveProjectFileFilter(),
                                              &selectedFilter);
    if (path.isEmpty())
        return path;
    // Under the project filter, "cut" gets a dot and the first project extension, while "cut.v2"
    // already has the suffix "v2" and stays as typed.
    if (QFileInfo(path).suffix().isEmpty()
        && (selectedFilter.isEmpty() || selectedFilter == FileHelpers::GetSaveProjectSelectedFilter()))
        path += QLatin1Char('.') + FileHelpers::projectExtensions.first();
    const QFileInfo info(path);
    lastProjectDirPath = info.absolutePath();
    return info.absoluteFilePath();
}
