#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// What the paths of a launch open: the command line's paths at start-up, or
// the arguments a later launch hands over.
struct LaunchRequest
{
    QString projectPath;     // not empty: open this project, import nothing
    QStringList importPaths; // finished source paths, each marked by a trailing "@"
    bool groupSequences = true; // off for the paths a ".txt" list names
};

// One project file opens as the project; one ".txt" file (suffix compared
// exactly) is read as a list of paths; a later launch's single "noargs"
// opens nothing. Of the remaining entries only media files (resolved
// through their "#" pattern) and image-sequence source paths
// ("comp.####.exr 1001-1100") are imported. Anything else is dropped with
// an error naming it (neither a project nor media); a media-named path that
// exists but is no regular file is dropped with a warning (a named pipe
// would block the import's parse). From a later launch, a single media file
// that isKnownSource reports as a source of the project is dropped too (the
// launch only brings the window up). Empty entries are skipped.
// Quiet: nothing is logged and a ".txt" list is not read (it opens
// nothing), for a look ahead of the real request.
LaunchRequest BuildLaunchRequest(const QStringList& paths, bool fromOtherInstance,
                                 const std::function<bool(const QString&)>& isKnownSource,
                                 bool quiet = false);

// The source paths the request's import will parse: without the "@" mark,
// image sequences grouped when the request groups them. Empty for a project.
QStringList LaunchSourcePaths(const LaunchRequest& request);
