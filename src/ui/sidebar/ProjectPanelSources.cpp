// ProjectPanel: the source commands (reload, replace, duplicate, show in
// the file manager, copy the path, save a copy of the source file).

#include "ui/sidebar/ProjectPanel.h"

#include "app/Logger.h"
#include "app/UserFileWriter.h"
#include "project/ProjectManager.h"
#include "project/TimelineItem.h"
#include "ui/controls/UiDialogs.h"
#include "ui/dialogs/DuplicateSourceOptionsDialog.h"
#include "ui/sidebar/ProjectTreeWidget.h"
#include "ui/sidebar/ProjectTreeWidgetItem.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>

namespace {

// Acts on project sources, taking the source id from the triggering action's data or from a
// selection of exactly one row, and does nothing when neither gives a usable id. Most commands
// hand that id to ProjectManager. SaveSourceAs does its own work instead: it asks for a
// destination, rejects unsuitable ones, then copies the file in chunks of 4 MiB, so memory use
// does not grow with the size of the source.
constexpr qint64 copyChunkBytes = qint64(4) * 1024 * 1024;

} // namespace

// Works only as a slot triggered by a QAction; a direct call without such a sender does nothing.
void ProjectPanel::ReloadSelected()
{
    const QList<ProjectTreeWidgetItem*> rows = treeWidget->GetSelectedProjectItems();
    if (qobject_cast<QAction*>(sender()) && rows.size() == 1 && rows.first()->IsSource())
        projectManager->ReloadSource(rows.first()->GetUuid());
}

void ProjectPanel::ReplaceSelected()
{
    auto* action = qobject_cast<QAction*>(sender());
    if (!action)
        return;
    const QUuid id = action->data().toUuid();
    // The id must leave the action before ReplaceSource runs. The action is still the sender
    // there, and GetImportFilePaths would read the id's text as a stored source path and never
    // open the dialog. The data therefore has to be set again before the next trigger.
    action->setData(QVariant());
    ReplaceSource(id);
}

void ProjectPanel::ReplaceSource(const QUuid& sourceItemId)
{
    if (sourceItemId.isNull())
        return;
    // Several files may be chosen, and the whole list replaces the one source. Cancelling gives an
    // empty list and leaves the source alone.
    const QStringList paths = GetImportFilePaths(tr("Replace Source"), false);
    if (!paths.isEmpty())
        projectManager->ReplaceSource(sourceItemId, paths);
}

void ProjectPanel::DuplicateSelected()
{
    if (const auto* action = qobject_cast<QAction*>(sender()))
        DuplicateSource(action->data().toUuid());
}

void ProjectPanel::DuplicateSource(const QUuid& id)
{
    if (!id.isNull())
        projectManager->DuplicateSource(id);
}

void ProjectPanel::ShowDuplicateSourceOptions()
{
    const auto* action = qobject_cast<QAction*>(sender());
    if (!action)
        return;
    // The dialog lives on the stack, so its connection to DuplicateSource ends with it. The
    // duplicate is made when the dialog emits its request, not from the result of running it.
    DuplicateSourceOptionsDialog dialog(action->data().toUuid(), this);
    connect(&dialog, &DuplicateSourceOptionsDialog::DuplicateSourceRequested, this, &ProjectPanel::DuplicateSource);
    UiDialogs::ExecDialog(dialog);
}

void ProjectPanel::ShowInFolder()
{
    const QList<ProjectTreeWidgetItem*> rows = treeWidget->GetSelectedProjectItems();
    if (rows.size() == 1)
        projectManager->RevealSourceInFinder(rows.first()->GetUuid());
}

void ProjectPanel::CopyPathToClipboard()
{
    const QList<ProjectTreeWidgetItem*> rows = treeWidget->GetSelectedProjectItems();
    if (rows.size() == 1)
        projectManager->CopySourcePathToClipboard(rows.first()->GetUuid());
}

// Proposes the source's own path as the starting name. For "clip.mov" the filter "Current Media
// (*.mov)" is preselected, although "All Files" is listed first. A source missing on disk gives an
// empty path, the same as cancelling.
QString ProjectPanel::GetSaveSourcePath(const QString& title, const QString& sourcePath)
{
    const QFileInfo info(sourcePath);
    if (!fileDialogsEnabled || !info.exists())
        return QString();
    const QString suffix = info.suffix();
    QString selectedFilter = QStringLiteral("Current Media (*.%1)").arg(suffix);
    return UiDialogs::GetSaveFileName(window(), title, info.absoluteFilePath(),
                                      QStringLiteral("All Files (*.*);;Current Media (*.%1)").arg(suffix),
                                      &selectedFilter);
}

// The copy goes to a temporary file beside the destination, renamed over
// it only once complete: a failed copy leaves an existing file as it was.
void ProjectPanel::SaveSourceAs()
{
    const QList<ProjectTreeWidgetItem*> rows = treeWidget->GetSelectedProjectItems();
    if (rows.size() != 1 || rows.first()->GetUuid().isNull())
        return;
    const QUuid id = rows.first()->GetUuid();
    const QString sourcePath = projectManager->GetSourcePath(id);
    // This method copies exactly one file, so an image sequence is turned away before any dialog
    // appears.
    if (sourcePath.isEmpty() || projectManager->IsImageSequenceSource(id))
        return;
    const QString destination = GetSaveSourcePath(tr("Save Source As"), sourcePath);
    if (destination.isEmpty())
        return;

    const QFileInfo destinationInfo(destination);
    if (destinationInfo.exists()) {
        // Canonical paths have symbolic links resolved, so a destination that links to the source
        // also counts as the source. The comparison sits inside the exists() check because a
        // missing file has an empty canonical path.
        if (destinationInfo.canonicalFilePath() == QFileInfo(sourcePath).canonicalFilePath()) {
            Logger::Error(QStringLiteral("Failed to copy source file to %1: it is the source file itself")
                              .arg(destination));
            return;
        }
        // An existing directory or other special file is refused here, before the writer opens
        // anything.
        if (!destinationInfo.isFile()) {
            Logger::Error(QStringLiteral("Failed to overwrite file: %1").arg(destination));
            return;
        }
    }

    // Only a regular file is copied (a pipe would never end) and only a
    // regular file or a new name is replaced, whole (UserFileWriter).
    QFile source(sourcePath);
    UserFileWriter target(destination);
    if (!target.Open()) {
        Logger::Error((destinationInfo.exists() ? QStringLiteral("Failed to overwrite file: %1 (%2)")
                                                : QStringLiteral("Failed to copy source file to %1 (%2)"))
                          .arg(destination, target.Why()));
        return;
    }
    // A source that is not a regular file or cannot be opened skips the loop and goes to the
    // Cancel branch, since the target is already open by now.
    bool copied = QFileInfo(sourcePath).isFile() && source.open(QIODevice::ReadOnly);
    // A 10 MiB source is copied as chunks of 4, 4 and 2 MiB. An empty source is at its end at
    // once, so copied stays true and an empty file is committed.
    while (copied && !source.atEnd()) {
        const QByteArray chunk = source.read(copyChunkBytes);
        // An empty chunk before the end means the read failed. Treating it as an error also ends
        // the loop, which would otherwise spin without making progress.
        copied = !chunk.isEmpty() && target.Write(chunk);
    }
    if (!copied) {
        target.Cancel();
        Logger::Error(QStringLiteral("Failed to copy source file to %1").arg(destination));
        return;
    }
    // Only now does the destination take on the new content. The wording of the message follows
    // destinationInfo, which was read before the copy, so it tells whether a file was there at the
    // start.
    if (!target.Commit()) {
        Logger::Error(destinationInfo.exists() ? QStringLiteral("Failed to overwrite file: %1").arg(destination)
                                               : QStringLiteral("Failed to copy source file to %1").arg(destination));
    }
}
