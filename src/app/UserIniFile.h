#pragma once

#include "app/UserFile.h"

#include <QSettings>
#include <QTemporaryFile>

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

private:
    QTemporaryFile copy;
    std::unique_ptr<QSettings> settings;
};
