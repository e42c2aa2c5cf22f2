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
    QStringList result;
    result.reserve(arguments.size());
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (i == 0 || argument.isEmpty() || QDir::isAbsolutePath(argument))
            result << argument;
        else
            result << QDir::cleanPath(workingDir.absoluteFilePath(argument));
    }
    return result;
}
