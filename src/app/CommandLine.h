#pragma once

#include <QString>
#include <QStringList>

// The program's command line: an optional "--new" or "-n", then one path
// (a project file, a ".txt" file listing paths, or a media source path).
// Pure apart from looking at the file system; GUI thread (start-up).

struct LaunchCommandLine
{
    QStringList paths;     // for the main window: empty or exactly one entry
    bool forceNew = false; // run as an independent instance
};

// Reads the application's argument list (program first):
// - the program is dropped; a first remaining "--new" or "-n" (exactly) is
//   dropped too and sets forceNew;
// - of what remains only the first argument becomes the path; when it is not
//   empty and nothing exists at it (relative to the working folder), all
//   remaining arguments joined by single blanks become the path instead (a
//   path with blanks that arrived split).
LaunchCommandLine ReadLaunchCommandLine(const QStringList& arguments);

// The arguments (program first, kept as it is) with every relative path made
// absolute against workingDirPath, so that a running instance with another
// working folder opens the files this launch meant. Empty arguments stay
// empty; absolute ones stay as they are.
QStringList MakeLaunchArgumentsAbsolute(const QStringList& arguments,
                                        const QString& workingDirPath);
