// Checking a file before it replaces the open project: the same file and
// format checks the readers start with, without reading any section.

#include "project/Project.h"

#include "app/Logger.h"
#include "app/UserFile.h"

bool Project::CheckProjectFile(const QString& path) const
{
    if (path.endsWith(QLatin1String(".bmk"))) {
        if (const QString why = UserFile::CheckReadable(path, UserFile::Kind::BookmarkFile);
            !why.isEmpty()) {
            Logger::Error(QStringLiteral("Failed to open bookmark file: %1 (%2)").arg(path, why));
            return false;
        }
        return true;
    }
    bool ok = false;
    const QJsonDocument document = ReadJsonFile(path, ok, true);
    if (!ok)
        return false;
    QString format;
    int version = -1;
    if (path.endsWith(QLatin1String(".lmvs")))
        return ReadLegacyMeta(document, path, format, version);
    // The file goes into a new project: the open tree does not count.
    return ReadMeta(document, path, format, version)
           && CheckFolderNesting(document, path, false);
}
