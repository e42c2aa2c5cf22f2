// Checking a file before it replaces the open project: the same file and
// format checks the readers start with, without reading any section.

#include "project/Project.h"

#include "app/Logger.h"

#include <QFile>
#include <QFileInfo>

bool Project::CheckProjectFile(const QString& path) const
{
    if (path.endsWith(QLatin1String(".bmk"))) {
        QFile file(path);
        if (!QFileInfo::exists(path) || !file.open(QIODevice::ReadOnly)) {
            Logger::Error(QStringLiteral("Failed to open bookmark file: %1").arg(path));
            return false;
        }
        return true;
    }
    bool ok = false;
    const QJsonDocument document = ReadJsonFile(path, ok);
    if (!ok)
        return false;
    QString format;
    int version = -1;
    if (path.endsWith(QLatin1String(".lmvs")))
        return ReadLegacyMeta(document, path, format, version);
    return ReadMeta(document, path, format, version);
}
