#include "app/UserIniFile.h"

bool UserIniFile::Open(const QString& path, UserFile::Kind kind, QString* why)
{
    settings.reset();
    QByteArray bytes;
    if (!UserFile::Read(path, kind, bytes, why))
        return false;
    if (!copy.open() || copy.write(bytes) != bytes.size() || !copy.flush()) {
        if (why)
            *why = QStringLiteral("cannot make a private copy (%1)").arg(copy.errorString());
        return false;
    }
    copy.close();
    settings = std::make_unique<QSettings>(copy.fileName(), QSettings::IniFormat);
    return true;
}
