#pragma once

#include "app/UserFile.h"

#include <QSettings>
#include <QTemporaryFile>

#include <functional>
#include <memory>

// A settings-format (INI) file that a user names, read through UserFile: its
// bytes go to a private temporary copy, which QSettings parses. So the file is
// read once, bounded, and never waited on; and a file rewritten at the same
// size within the same millisecond is parsed afresh (QSettings would keep what
// it read of the named path).
//
// Lives on the thread that uses it, for one read.
class UserIniFile
{
public:
    // Reads the file. False with the reason in *why when it is refused or
    // cannot be read or copied; Settings() may then not be called.
    bool Open(const QString& path, UserFile::Kind kind, QString* why = nullptr);
    QSettings& Settings() { return *settings; }

    // Saves values into the INI file at path, keeping its other content:
    // the file's current bytes (read like Open, so only a regular file within
    // the kind's limit; none for a new name) go to a hidden working copy
    // beside the file, `write` sets the values there, what was written is
    // read back and compared with the values, and only then replaces the
    // file whole (UserFileWriter). False with the reason in *why when the file cannot
    // be read or replaced, or the draft or the write fails; the file is then
    // as it was. Links are followed to the file they name.
    static bool Rewrite(const QString& path, UserFile::Kind kind,
                        const std::function<void(QSettings&)>& write, QString* why = nullptr);

    // The text the settings library makes of `start` (INI bytes, possibly
    // empty) once `write` has set its values: it works on a hidden copy
    // beside target (a resolved path, UserFileWriter::ResolveTarget), and
    // what it wrote is read back and compared with the values, since the
    // library's own save reports success after a failed flush. False with
    // the reason in *why when the copy cannot be made or lost anything;
    // the copy is removed in any case.
    static bool Render(const QString& target, UserFile::Kind kind, const QByteArray& start,
                       const std::function<void(QSettings&)>& write, QByteArray& rendered,
                       QString* why = nullptr);

private:
    QTemporaryFile copy;
    std::unique_ptr<QSettings> settings;
};
