#include "engine/ExportStage.h"

#include "platform/Platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

// The first word of a mark: tells our file from a user's of the same name.
constexpr char kMarkWord[] = "lumivane-export-stage";
// A mark is one short line; more is not ours.
constexpr qint64 kMarkBytes = 128;

// The run a stage folder's mark names; false when the folder holds no mark
// of ours.
bool ReadMark(const QString& stagePath, platform::ProcessIdentity& run)
{
    const QString path = stagePath + QLatin1Char('/') + exportstage::MarkName();
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isFile() || info.size() > kMarkBytes)
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> words = file.read(kMarkBytes).simplified().split(' ');
    if (words.size() != 3 || words[0] != kMarkWord)
        return false;
    bool pidOk = false;
    bool startOk = false;
    run.pid = words[1].toLongLong(&pidOk);
    run.startTime = words[2].toULongLong(&startOk);
    return pidOk && startOk && run.pid > 0;
}

} // namespace

namespace exportstage {

QString MarkName()
{
    return QStringLiteral(".lumivane-stage");
}

bool Mark(const QString& stagePath)
{
    const platform::ProcessIdentity self = platform::CurrentProcessIdentity();
    const QByteArray text = QByteArray(kMarkWord) + ' ' + QByteArray::number(self.pid) + ' '
                            + QByteArray::number(self.startTime) + '\n';
    // A later segment of the same export finds the mark made by the first.
    platform::ProcessIdentity marked;
    if (ReadMark(stagePath, marked) && marked.pid == self.pid && marked.startTime == self.startTime)
        return true;
    // A new file in a folder just made: nothing is replaced, so it is written
    // in place, every step checked.
    QFile file(stagePath + QLatin1Char('/') + MarkName());
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write(text) != text.size()
        || !file.flush())
        return false;
    file.close();
    return file.error() == QFileDevice::NoError;
}

QStringList ClearLeftovers(const QString& outputDirPath)
{
    static const QRegularExpression stageName(QStringLiteral("^\\.[0-9]+\\.frames$"));
    QStringList lines;
    const QDir output(outputDirPath);
    const QStringList folders =
        output.entryList(QDir::Dirs | QDir::Hidden | QDir::NoSymLinks | QDir::NoDotAndDotDot);
    for (const QString& folder : folders) {
        if (!stageName.match(folder).hasMatch())
            continue;
        const QString stagePath = output.filePath(folder);
        platform::ProcessIdentity run;
        if (!ReadMark(stagePath, run) || platform::IsProcessRunning(run))
            continue;
        QDir stage(stagePath);
        const QFileInfoList entries =
            stage.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        bool onlyFiles = true;
        for (const QFileInfo& entry : entries)
            onlyFiles = onlyFiles && entry.isFile() && !entry.isSymLink();
        if (!onlyFiles)
            continue;
        bool removed = true;
        for (const QFileInfo& entry : entries)
            removed = stage.remove(entry.fileName()) && removed;
        if (removed && output.rmdir(folder))
            lines << QStringLiteral("Removed the frames an ended export left in %1").arg(stagePath);
        else
            lines << QStringLiteral("[WARNING] Could not remove the frames an ended export left in %1")
                         .arg(stagePath);
    }
    return lines;
}

} // namespace exportstage
