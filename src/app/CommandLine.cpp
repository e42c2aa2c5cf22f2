#include "app/CommandLine.h"

#include "app/Settings.h"

#include <QDir>
#include <QFileInfo>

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
    if (rest.isEmpty())
        return result;
    const QString& path = rest.constFirst();
    if (!path.isEmpty() && !QFileInfo::exists(path))
        result.paths << rest.join(QLatin1Char(' '));
    else
        result.paths << path;
    return result;
}

QStringList MakeLaunchArgumentsAbsolute(const QStringList& arguments,
                                        const QString& workingDirPath)
{
    const QDir workingDir(workingDirPath);
    const auto absolute = [&workingDir](const QString& path) {
        return QDir::cleanPath(workingDir.absoluteFilePath(path));
    };
    QStringList result;
    result.reserve(arguments.size());
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        // The program, empty entries, absolute paths and flags stay as they are.
        if (i == 0 || argument.isEmpty() || QDir::isAbsolutePath(argument)
            || argument.startsWith(QLatin1Char('-'))) {
            result << argument;
            continue;
        }
        // A path with blanks that arrived in pieces is joined back, as the
        // running instance's own command line would join it.
        if (i + 1 < arguments.size() && !QFileInfo::exists(absolute(argument))) {
            const QString joined = arguments.mid(i).join(QLatin1Char(' '));
            if (QFileInfo::exists(absolute(joined))) {
                result << absolute(joined);
                break;
            }
        }
        result << absolute(argument);
    }
    return result;
}
