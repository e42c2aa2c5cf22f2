#include "app/UserIniFile.h"

#include "app/UserFileWriter.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QVariant>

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

namespace {

// A hidden working file beside the target (same folder, same file system),
// holding bytes; removed when the object goes. Every write and the flush are
// checked.
bool MakeWorkingCopy(QTemporaryFile& file, const QString& target, const QByteArray& bytes,
                     QString* why)
{
    const QFileInfo info(target);
    file.setFileTemplate(QStringLiteral("%1/.%2.XXXXXX")
                             .arg(info.absolutePath(), info.fileName().left(64)));
    if (!file.open() || file.write(bytes) != bytes.size() || !file.flush()) {
        *why = QStringLiteral("cannot make a working copy beside the file (%1)").arg(file.errorString());
        return false;
    }
    file.close();
    return true;
}

// Whether a value read back from the file is the value that was set: the file
// holds text, so a number or a flag comes back as its text; an empty list
// comes back as no value.
bool SameValue(const QVariant& set, QVariant read)
{
    if (set == read)
        return true;
    if (!read.isValid())
        return set.canConvert<QStringList>() && set.toStringList().isEmpty();
    if (read.canConvert(set.metaType()) && read.convert(set.metaType()) && set == read)
        return true;
    return set.canConvert<QString>() && read.canConvert<QString>()
           && set.toString() == read.toString();
}

// Empty when the file at path reads back to every key and value of settings;
// else what differs. The settings library's own save hides a failed flush
// (it leaves a short or empty file and reports no error), so what it wrote is
// read back before it may replace anything.
QString ReadBackDifference(const QSettings& settings, const QString& path, UserFile::Kind kind)
{
    QByteArray bytes;
    QString why;
    if (!UserFile::Read(path, kind, bytes, &why))
        return why;
    // A path of its own: the settings library keeps what it wrote under the
    // working file's name and would answer from memory.
    QTemporaryFile copy;
    if (!MakeWorkingCopy(copy, path, bytes, &why))
        return why;
    const QSettings readBack(copy.fileName(), QSettings::IniFormat);
    const QStringList keys = settings.allKeys();
    if (readBack.allKeys().size() != keys.size())
        return QStringLiteral("the written copy holds %1 of %2 values")
            .arg(readBack.allKeys().size())
            .arg(keys.size());
    for (const QString& key : keys) {
        if (!SameValue(settings.value(key), readBack.value(key)))
            return QStringLiteral("the written copy lost the value of %1").arg(key.left(80));
    }
    return {};
}

} // namespace

bool UserIniFile::Render(const QString& target, UserFile::Kind kind, const QByteArray& start,
                         const std::function<void(QSettings&)>& write, QByteArray& rendered,
                         QString* why)
{
    rendered.clear();
    const auto fail = [&](const QString& reason) {
        if (why)
            *why = reason;
        return false;
    };
    QString reason;
    QTemporaryFile working;
    if (!MakeWorkingCopy(working, target, start, &reason))
        return fail(reason);
    {
        QSettings draft(working.fileName(), QSettings::IniFormat);
        write(draft);
        draft.sync();
        // A format error of the old text is no reason to refuse the save.
        if (draft.status() == QSettings::AccessError)
            return fail(QStringLiteral("cannot write the working copy beside the file"));
        if (const QString lost = ReadBackDifference(draft, working.fileName(), kind); !lost.isEmpty())
            return fail(lost);
    }
    return UserFile::Read(working.fileName(), kind, rendered, why);
}

bool UserIniFile::Rewrite(const QString& path, UserFile::Kind kind,
                          const std::function<void(QSettings&)>& write, QString* why)
{
    const auto fail = [&](const QString& reason) {
        if (why)
            *why = reason;
        return false;
    };
    // The target is checked (and its draft made) before anything is read: a
    // pipe or a device is refused here, unread.
    UserFileWriter out(path);
    if (!out.Open())
        return fail(out.Why());
    QByteArray bytes;
    QString reason;
    if (QFileInfo::exists(out.TargetPath()) && !UserFile::Read(out.TargetPath(), kind, bytes, &reason))
        return fail(reason);
    QByteArray rendered;
    if (!Render(out.TargetPath(), kind, bytes, write, rendered, &reason))
        return fail(reason);
    if (!out.Write(rendered) || !out.Commit())
        return fail(out.Why());
    return true;
}
