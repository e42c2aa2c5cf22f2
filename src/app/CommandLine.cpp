#include "app/CommandLine.h"

#include "app/Settings.h"

#include <QDir>
#include <QFileInfo>

namespace {

// The paths of a launch, a path with blanks that arrived in pieces joined
// back: at an entry where nothing exists, the entry and all that follow it,
// joined by single blanks, become one path when something exists there.
// Empty entries stay as they are; with absolute set every path is made
// absolute against workingDir.
QStringList JoinSplitPaths(const QStringList& entries, const QDir& workingDir, bool absolute)
{
    const auto resolve = [&workingDir](const QString& path) {
        return QDir::cleanPath(workingDir.absoluteFilePath(path));
    };
    QStringList result;
    result.reserve(entries.size());
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QString& entry = entries.at(i);
        if (entry.isEmpty()) {
            result << entry;
            continue;
        }
        if (i + 1 < entries.size() && !QFileInfo::exists(resolve(entry))) {
            const QString joined = entries.mid(i).join(QLatin1Char(' '));
            if (QFileInfo::exists(resolve(joined))) {
                result << (absolute ? resolve(joined) : joined);
                break;
            }
        }
        result << (absolute ? resolve(entry) : entry);
    }
    return result;
}

} // namespace

LaunchCommandLine ReadLaunchCommandLine(const QStringList& arguments)
{
    LaunchCommandLine result;
    if (arguments.size() < 2)
        return result;
    QStringList rest = arguments.mid(1);
    const QString& first = rest.constFirst();
    if (first == settings::newInstanceFlag || first == settings::newInstanceShortFlag) {
        rest.removeFirst();
        result.forceNew = true;
    }
    result.paths = JoinSplitPaths(rest, QDir::current(), false);
    return result;
}

QStringList MakeLaunchArgumentsAbsolute(const QStringList& arguments,
                                        const QString& workingDirPath)
{
    if (arguments.isEmpty())
        return {};
    // The program and flags stay as they are; the paths between them are
    // joined back and made absolute.
    QStringList result{arguments.constFirst()};
    QStringList paths;
    const QDir workingDir(workingDirPath);
    const auto flushPaths = [&] {
        result << JoinSplitPaths(paths, workingDir, true);
        paths.clear();
    };
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument.startsWith(QLatin1Char('-'))) {
            flushPaths();
            result << argument;
        } else {
            paths << argument;
        }
    }
    flushPaths();
    return result;
}
