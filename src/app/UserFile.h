#pragma once

#include <QByteArray>
#include <QString>

// The one road for files read whole from a path that a user or a client
// gives: project and bookmark files, the settings and key-binding files, path
// lists, overlay files and images, notes tables. Only a regular file (after
// following symbolic links) is opened; a named pipe, a device, a socket or a
// folder is refused before anything is read, so nothing can block, and a file
// above its kind's size limit is refused before it is read. The read itself is
// bounded as well: a file that grows meanwhile is cut off at the limit and
// refused.
//
// Also the check before a save replaces a file: only a new name or a regular
// file (after links) may be replaced, never a pipe, a device or a folder.
//
// Never instantiated. Callable from any thread; the limits set for a test are
// meant to be set before the code under test runs.
class UserFile
{
public:
    UserFile() = delete;

    // What is read: each kind has its own size limit (the table in UserFile.cpp).
    enum class Kind {
        Project,      // project files of either layout
        BookmarkFile, // a bookmark file (a small settings-format file)
        Settings,     // the settings file and its override
        KeyBindings,  // the key-bindings file
        PathList,     // a text file naming one path a line
        Overlay,      // a custom overlay file
        OverlayImage, // a picture an overlay shows
        Notes,        // a notes table to import
    };

    // The largest file of the kind that is read, in bytes.
    static qint64 SizeLimit(Kind kind);
    // Replaces the kind's limit (a test's small limit); a negative value
    // restores the built-in one.
    static void SetSizeLimitForTest(Kind kind, qint64 bytes);

    // Empty when the path names a regular file within the kind's limit;
    // otherwise why not, as a short phrase for a log line ("it is a named
    // pipe, not a regular file").
    static QString CheckReadable(const QString& path, Kind kind);
    // Reads the whole file into bytes. On failure returns false with the
    // reason in *why (when given) and bytes empty; logs nothing.
    static bool Read(const QString& path, Kind kind, QByteArray& bytes, QString* why = nullptr);

    // Empty when a save may replace what is at the path: nothing (a new
    // name), or a regular file after following links; otherwise why not.
    static QString CheckReplaceable(const QString& path);
};
