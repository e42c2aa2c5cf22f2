// ProjectPanel: the media import commands. Every way in ends in ImportPaths,
// one ProjectManager::ImportFiles call; folder imports first build the
// matching folder tree.

#include "ui/sidebar/ProjectPanel.h"

#include "app/AppPaths.h"
#include "app/FileHelpers.h"
#include "project/ProjectManager.h"
#include "project/TimelineItem.h"
#include "ui/controls/UiDialogs.h"
#include "ui/sidebar/ProjectTreeWidget.h"

#include <QAction>
#include <QDirIterator>
#include <QFileInfo>

// Collects media paths from an action's stored data, a dialog, dropped URLs or a directory walk,
// and sends them with a target folder and viewport to ProjectManager. A stored path is marked with
// a trailing '@', which ImportPaths removes only to work out the directory to remember; the marked
// path itself goes on to the import. Dialogs start in lastImportDirPath, which each import with
// paths updates. Folder imports add a project folder first and need its id before the files inside
// can follow, all within an undo macro.
QStringList ProjectPanel::GetImportFilePaths(const QString& title, bool singleFile)
{
    QStringList paths;
    QString stored = ActionDataString();
    if (stored == mostRecentTag)
        stored = GetMostRecentFile();
    if (!stored.isEmpty())
        paths.append(stored + QLatin1Char('@')); // a stored source path, used unchanged
    if (paths.isEmpty() && fileDialogsEnabled) {
        const QString dir = lastImportDirPath.isEmpty() ? GetMostRecentFileDirPath() : lastImportDirPath;
        if (singleFile) {
            const QString path = UiDialogs::GetOpenFileName(window(), title, dir, FileHelpers::GetMediaFileFilter(),
                                                            &mediaSelectedFilter);
            if (!path.isEmpty())
                paths.append(path);
        } else {
            paths = UiDialogs::GetOpenFileNames(window(), title, dir, FileHelpers::GetMediaFileFilter(),
                                                &mediaSelectedFilter);
        }
    }
    return paths;
}

// Returns an empty string both when dialogs are disabled and when the user cancels;
// ImportFolderInto treats that as nothing to do.
QString ProjectPanel::GetImportDirPath(const QString& title)
{
    if (!fileDialogsEnabled)
        return QString();
    const QString dir = lastImportDirPath.isEmpty() ? GetMostRecentFileDirPath() : lastImportDirPath;
    return UiDialogs::GetExistingDirectory(window(), title, dir, QFileDialog::ShowDirsOnly);
}

void ProjectPanel::ImportPaths(const QStringList& paths, const QUuid& folderId, int indexInFolder,
                               int viewportIndex, int viewportCount, const ImportTarget& target)
{
    if (!paths.isEmpty()) {
        // The last path decides where the next dialog opens. For "/media/a.mov@" the marker is cut
        // off and "/media" is kept.
        QString last = paths.last();
        if (last.endsWith(QLatin1Char('@')))
            last.chop(1);
        lastImportDirPath = QFileInfo(last).absolutePath();
    }
    // With no primary timeline item, or with a source as the primary one, a negative index becomes
    // viewport 0 of 1. So -1 with count 0 turns into 0 and 1. The value -2 is exempt and passes
    // through unchanged, as does -1 when a real timeline is primary.
    if (viewportIndex < 0 && viewportIndex != -2) {
        const TimelineItem* primary = projectManager->GetPrimaryTimelineItem();
        if (!primary || primary->IsSource()) {
            viewportIndex = 0;
            viewportCount = 1;
        }
    }
    // The track is not passed on: a timeline has one track of clips.
    projectManager->ImportFiles(paths, folderId, indexInFolder, viewportIndex, viewportCount, target.autoPlay,
                                target.timelineItemId, target.clipIndex, true);
}

void ProjectPanel::ImportFiles()
{
    // Fixed before the dialog runs its own event loop, so nothing that happens while it is open
    // can change the target folder.
    const QUuid folderId = TargetFolderId();
    const QStringList paths = GetImportFilePaths(tr("Import File(s)"), false);
    if (paths.isEmpty())
        return;
    // Playback starts by default, but when a real timeline is primary it does so only if that is
    // the last default timeline and the default timeline has no clips yet. This keeps an import
    // from starting playback over a timeline that is in use.
    bool autoPlay = true;
    if (const TimelineItem* primary = projectManager->GetPrimaryTimelineItem(); primary && !primary->IsSource()) {
        autoPlay = primary->GetId() == lastDefaultTimelineId
                   && projectManager->GetDefaultTimelineClipCount() == 0;
    }
    ImportPaths(paths, folderId, -1, -1, 0, {autoPlay, QUuid(), -1, -1});
}

void ProjectPanel::ImportFile()
{
    const QUuid folderId = TargetFolderId();
    const QStringList paths = GetImportFilePaths(tr("Import File"), true);
    if (paths.isEmpty())
        return;
    ImportPaths(paths, folderId, -1, -1, 0, {false, QUuid(), -1, -1});
}

void ProjectPanel::ImportFilesByUrl(const QList<QUrl>& urls, const QUuid& folderId, int parentFolderIndex,
                                    int viewportIndex, int viewportCount, bool autoPlay)
{
    activateWindow();
    ImportPaths(FileHelpers::UrlsToLocalFiles(urls), folderId, parentFolderIndex, viewportIndex, viewportCount,
                {autoPlay, QUuid(), -1, -1});
}

void ProjectPanel::OpenUrls(const QList<QUrl>& urls, int viewportIndex, int viewerCount, bool autoPlay)
{
    ImportFilesByUrl(urls, QUuid(), -1, viewportIndex, viewerCount, autoPlay);
}

// The null folder id and index -1 leave the place in the project tree open; the timeline id and
// clip index say where the clips go.
void ProjectPanel::InsertFilesAtIndex(const QList<QUrl>& urls, const QUuid& timelineItemId, int trackIndex,
                                      int clipIndex)
{
    ImportPaths(FileHelpers::UrlsToLocalFiles(urls), QUuid(), -1, -1, 0,
                {false, timelineItemId, trackIndex, clipIndex});
}

void ProjectPanel::ImportFolder()
{
    // The null parent id makes ImportFolderInto use the project's own folder.
    ImportFolderInto(GetImportDirPath(tr("Import Folder")), QUuid());
}

void ProjectPanel::ImportFolderInto(const QString& dirPath, QUuid parentFolderId)
{
    if (dirPath.isEmpty())
        return;
    if (parentFolderId.isNull())
        parentFolderId = projectManager->GetProjectFolderId();
    // Groups the new folders and the file imports under one undo macro. Once begun, the macro has
    // to be ended on every path, so a failed AddFolder skips the contents but still reaches
    // EndUndoMacro.
    projectManager->BeginUndoMacro(QStringLiteral("ImportFolders"));
    const QUuid folderId = projectManager->AddFolder(QFileInfo(dirPath).baseName(), parentFolderId, {});
    if (!folderId.isNull())
        ImportFolderTree(dirPath, folderId);
    projectManager->EndUndoMacro();
}

// Walks depth first: each subdirectory becomes a project folder and is filled completely before
// the files directly in dirPath are imported. A subdirectory whose folder could not be added is
// left out with everything below it.
void ProjectPanel::ImportFolderTree(const QString& dirPath, const QUuid& folderId)
{
    // The iterator lists direct children only, as the recursion goes deeper itself. Symbolic links
    // are left out, because a link back to a parent directory would make the recursion endless.
    QDirIterator it(dirPath, QDir::Dirs | QDir::NoSymLinks | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        const QString subDirPath = it.next();
        const QUuid subFolderId = projectManager->AddFolder(QFileInfo(subDirPath).baseName(), folderId, {});
        if (!subFolderId.isNull())
            ImportFolderTree(subDirPath, subFolderId);
    }
    ImportFolderFiles(dirPath, folderId);
}

void ProjectPanel::ImportFolderFiles(const QString& dirPath, const QUuid& folderId)
{
    QStringList files;
    QDirIterator it(dirPath, QDir::Files | QDir::NoSymLinks | QDir::NoDotAndDotDot);
    while (it.hasNext())
        files.append(it.next());
    // One import call per directory, so the files land in the folder that mirrors it. A directory
    // without files makes no call and keeps just its folder.
    if (!files.isEmpty())
        ImportPaths(files, folderId, -1, -1, -1, {false, QUuid(), -1, -1});
}

void ProjectPanel::ImportFoldersByUrl(const QList<QUrl>& urls, const QUuid& parentFolderId)
{
    activateWindow();
    if (urls.isEmpty())
        return;
    // The outer macro spans all dropped folders, while each ImportFolderInto call opens and closes
    // its own inside it. A URL that is not local gives an empty path and is skipped there.
    projectManager->BeginUndoMacro(QStringLiteral("ImportFolders"));
    for (const QUrl& url : urls)
        ImportFolderInto(url.toLocalFile(), parentFolderId);
    projectManager->EndUndoMacro();
}
