#pragma once

#include <QString>
#include <QStringList>

// The program's command line: an optional "--new" or "-n", then paths (one
// project file, one ".txt" file listing paths, or media source paths). The
// paths take the same road as those a later launch hands over: split paths
// are joined back the same way, and the main window opens them alike.
// Pure apart from looking at the file system; GUI thread (start-up).

struct LaunchCommandLine
{
    QStringList paths;     // for the main window, in command-line order
    bool forceNew = false; // run as an independent instance
};

// Reads the application's argument list (program first):
// - the program is dropped; a first remaining "--new" or "-n" (exactly) is
//   dropped too and sets forceNew;
// - every remaining argument becomes a path; at one that is not empty and
//   where nothing exists (relative to the working folder), it and all that
//   follow, joined by single blanks, become the last path instead when
//   something exists at the joined path (a path with blanks that arrived
//   split).
LaunchCommandLine ReadLaunchCommandLine(const QStringList& arguments);

// The arguments (program first, kept as it is) with every relative path made
// absolute against workingDirPath, so that a running instance with another
// working folder opens the files this launch meant, split paths joined back
// as ReadLaunchCommandLine joins them. Empty arguments stay empty; flags
// (a leading "-") stay as they are.
QStringList MakeLaunchArgumentsAbsolute(const QStringList& arguments,
                                        const QString& workingDirPath);
