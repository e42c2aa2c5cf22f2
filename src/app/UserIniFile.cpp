#include "app/UserIniFile.h"

#include "app/UserFileWriter.h"

#include <QFile>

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

bool UserIniFile::Rewrite(const QString& path, UserFile::Kind kind,
                          const std::function<void(QSettings&)>& write, QString* why)
{
    const auto fail = [&](const QString& reason) {
        if (why)
            *why = reason;
        return false;
    };
    // The target is checked (and its temporary made) before anything is
    // read: a pipe or a device is refused here, unread.
    UserFileWriter out(path);
    if (!out.Open())
        return fail(out.Why());
    QByteArray bytes;
    QString reason;
    if (QFile::exists(out.TargetPath()) && !UserFile::Read(out.TargetPath(), kind, bytes, &reason))
        return fail(reason);

    QTemporaryFile draftFile;
    if (!draftFile.open() || draftFile.write(bytes) != bytes.size() || !draftFile.flush())
        return fail(QStringLiteral("cannot make a private copy (%1)").arg(draftFile.errorString()));
    draftFile.close();
    {
        QSettings draft(draftFile.fileName(), QSettings::IniFormat);
        write(draft);
        draft.sync();
        // A format error of the old text is no reason to refuse the save.
        if (draft.status() == QSettings::AccessError)
            return fail(QStringLiteral("cannot write the private copy"));
    }
    QFile written(draftFile.fileName());
    if (!written.open(QIODevice::ReadOnly))
        return fail(written.errorString());
    if (!out.Write(written.readAll()) || !out.Commit())
        return fail(out.Why());
    return true;
}
