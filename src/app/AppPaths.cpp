/*
 * Computes the application's folder and file paths and maintains the two recent lists. The
 * application's own paths are built from the documents folder through SubPath, so an empty base
 * passes down as an empty path instead of turning into one at the file system root. The list
 * functions hand their settings variables by reference to shared helpers, which change them in
 * place. Adding and clearing also save the settings; trimming alone does not.
 */
#include "app/AppPaths.h"

#include "app/FileHelpers.h"
#include "app/Settings.h"
#include "app/SettingsFile.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

#include <algorithm>

namespace {

constexpr int maxRecentEntries = 10;

// "%1/%2" unless the base is empty.
QString SubPath(const QString& base, const QString& name)
{
    return base.isEmpty() ? QString() : QStringLiteral("%1/%2").arg(base, name);
}

void TrimRecentList(QStringList& list, int& limit)
{
    // The clamped limit is written back to the caller's setting: 25 becomes 10, and -3 becomes 0,
    // which empties the list.
    limit = std::clamp(limit, 0, maxRecentEntries);
    while (list.size() > limit)
        list.removeLast();
}

void AddRecentEntry(QStringList& list, int& limit, const QString& path)
{
    if (path.isEmpty())
        return;
    // Source paths of image sequences are absolute already; anything relative
    // is taken against the current working folder.
    const QString entry = QDir::isAbsolutePath(path)
                              ? path
                              : QDir::cleanPath(QDir::currentPath() + QLatin1Char('/') + path);
    // Removing the old copy before prepending moves a known path to the front: adding B to A, B, C
    // gives B, A, C.
    list.removeOne(entry);
    list.prepend(entry);
    // Trimming after the prepend drops the oldest entry, not the new one, unless the limit is 0.
    TrimRecentList(list, limit);
    SaveAppSettings();
}

} // namespace

QString GetDocumentsDirPath()
{
    // value(0) gives an empty string for an empty list, which leads to the home folder below.
    QString path = QStandardPaths::standardLocations(QStandardPaths::DocumentsLocation).value(0);
    if (path.isEmpty())
        path = QDir::homePath();
    return QDir::cleanPath(QDir(path).absolutePath());
}

QString GetAppDataDirPath()
{
    return SubPath(GetDocumentsDirPath(), settings::appFileBaseName);
}

QString GetConfigDirPath()
{
    return SubPath(GetAppDataDirPath(), QStringLiteral("config"));
}

QString GetOverlayDirPath()
{
    return SubPath(GetAppDataDirPath(), QStringLiteral("overlay"));
}

QString GetDefaultTempDirPath()
{
    return SubPath(GetAppDataDirPath(), QStringLiteral("temp"));
}

QString GetTempDirPath()
{
    return settings::tempDirPath.isEmpty() ? GetDefaultTempDirPath() : settings::tempDirPath;
}

QString GetExportDirPath()
{
    return settings::exportDirPath.isEmpty() ? GetAppDataDirPath() : settings::exportDirPath;
}

QString GetSettingsFilePath()
{
    return SubPath(GetConfigDirPath(), settings::appFileBaseName + QStringLiteral(".ini"));
}

void SetTempDirPath(const QString& path)
{
    // Stored unchecked and not saved here; an empty path brings back the default in
    // GetTempDirPath.
    settings::tempDirPath = path;
}

bool MakeDirPath(const QString& dirPath)
{
    if (dirPath.isEmpty())
        return false;
    // mkpath also succeeds for a folder that already exists, so the call can be repeated.
    return QDir().mkpath(dirPath) && QFileInfo(dirPath).isDir();
}

bool RemoveDirPath(const QString& dirPath)
{
    if (dirPath.isEmpty())
        return false;
    return QDir().rmdir(dirPath);
}

void AddRecentFile(const QString& path)
{
    AddRecentEntry(settings::recentFiles, settings::numRecentFiles, path);
}

void AddRecentProject(const QString& path)
{
    AddRecentEntry(settings::recentProjects, settings::numRecentProjects, path);
}

void ClearRecentFileList()
{
    settings::recentFiles.clear();
    SaveAppSettings();
}

void ClearRecentProjectList()
{
    settings::recentProjects.clear();
    SaveAppSettings();
}

void TrimRecentFiles()
{
    TrimRecentList(settings::recentFiles, settings::numRecentFiles);
}

void TrimRecentProjects()
{
    TrimRecentList(settings::recentProjects, settings::numRecentProjects);
}

QString GetMostRecentFile()
{
    return settings::recentFiles.value(0);
}

QString GetMostRecentProject()
{
    return settings::recentProjects.value(0);
}

QString GetMostRecentFileDirPath()
{
    const QString recent = GetMostRecentFile();
    if (!recent.isEmpty()) {
        // A media file or an image sequence: the folder of the first file it
        // names, when that file is there.
        QStringList files;
        // Only the first file is checked, so a sequence with later files missing still gives its
        // folder.
        if (FileHelpers::ParseSourcePath(recent, files) && !files.isEmpty()
            && QFileInfo::exists(files.first()))
            return QFileInfo(files.first()).absolutePath();
    }
    return GetDocumentsDirPath();
}

QString GetMostRecentProjectDirPath()
{
    const QString project = GetMostRecentProject();
    // A project that was since moved or deleted falls through to the documents folder.
    if (!project.isEmpty() && QFileInfo::exists(project))
        return QFileInfo(project).absolutePath();
    return GetDocumentsDirPath();
}
