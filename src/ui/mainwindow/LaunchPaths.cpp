/*
 * Sorts the paths of a launch into a request holding either one project or a list of import paths,
 * and derives plain source paths from that request. The window hands the request itself to its
 * import and the derived paths to the engine's probes, so both functions must agree on the "@"
 * mark and on grouping. No state is kept between calls.
 */
#include "ui/mainwindow/LaunchPaths.h"

#include "app/FileHelpers.h"
#include "app/InstanceMessage.h"
#include "app/Logger.h"

#include <QFileInfo>

namespace {

// "comp.####.exr 1001-1100": an image-sequence source path, whose file
// pattern (the text up to the blank after the last dot) names media.
bool IsSequenceSourcePath(const QString& path)
{
    const qsizetype lastDot = path.lastIndexOf(QLatin1Char('.'));
    if (lastDot < 0)
        return false;
    qsizetype end = lastDot;
    // In "comp.####.exr 1001-1100" the last dot is at 9 and the scan stops at the blank at 13,
    // leaving "comp.####.exr" to test.
    while (end < path.size() && !path.at(end).isSpace())
        ++end;
    return end < path.size() && FileHelpers::IsMediaFile(path.left(end));
}

} // namespace

LaunchRequest BuildLaunchRequest(const QStringList& paths, bool fromOtherInstance,
                                 const std::function<bool(const QString&)>& isKnownSource,
                                 bool quiet)
{
    LaunchRequest request;
    QStringList entries;
    for (const QString& path : paths)
        if (!path.isEmpty())
            entries << path;

    if (entries.size() == 1) {
        const QString& path = entries.constFirst();
        if (FileHelpers::IsProjectFile(path)) {
            request.projectPath = path;
            return request;
        }
        if (path.endsWith(QLatin1String(".txt"))) {
            entries.clear();
            if (quiet)
                return request;
            for (const QString& line : FileHelpers::ReadTextFileLines(path))
                if (!line.isEmpty())
                    entries << line;
            request.groupSequences = false;
        } else if (fromOtherInstance && path == instanceMessageNoArgs) {
            // Matched only when it is the sole entry; otherwise the word goes through the media
            // tests below.
            return request;
        }
    }

    for (const QString& entry : std::as_const(entries)) {
        if (FileHelpers::IsMediaFile(entry)) {
            const QString resolved = FileHelpers::ResolveSourcePathPattern(entry);
            const QFileInfo info(resolved);
            // A path that does not exist passes here and is still imported.
            if (info.exists() && !info.isFile()) {
                if (!quiet)
                    Logger::Warning(QStringLiteral("Not a regular file, not imported: %1").arg(resolved));
                continue;
            }
            // The start-up call passes an empty function, and calling that would throw, hence the
            // test before the call. With several entries, known sources are imported again.
            if (fromOtherInstance && entries.size() == 1 && isKnownSource && isKnownSource(resolved))
                continue;
            request.importPaths << resolved + QLatin1Char('@');
        } else if (IsSequenceSourcePath(entry)) {
            request.importPaths << entry + QLatin1Char('@');
        } else {
            // A project saved without its extension, a misspelt name: say
            // why nothing opens rather than leave an empty project.
            if (!quiet)
                Logger::Error(QStringLiteral("Not a project or media file, not opened: %1").arg(entry));
        }
    }
    return request;
}

QStringList LaunchSourcePaths(const LaunchRequest& request)
{
    if (!request.projectPath.isEmpty())
        return {};
    QStringList sourcePaths;
    for (const QString& path : request.importPaths)
        sourcePaths << (path.endsWith(QLatin1Char('@')) ? path.chopped(1) : path);
    // Grouping comes after the marks are removed, so it works on plain paths.
    if (request.groupSequences)
        sourcePaths = FileHelpers::BuildSourcePaths(sourcePaths);
    return sourcePaths;
}
