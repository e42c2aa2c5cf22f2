/*
 * Locates test media, a screenshot folder and the ffmpeg program from environment variables, runs
 * external programs and gathers logger messages. The path helpers only build strings and create
 * nothing on disk. LogCapture fills its lists from the logger's signals, and a test searches them
 * or clears them between steps.
 */
#include "TestSupport.h"

#include "app/Logger.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

namespace testsupport {

QString MediaDir()
{
    return qEnvironmentVariable("LMV_TEST_MEDIA");
}

QString ScreenshotPath(const QString& name)
{
    const QString dir = qEnvironmentVariableIsSet("LMV_SCREENSHOT_DIR") ? qEnvironmentVariable("LMV_SCREENSHOT_DIR")
                                                                         : QDir::tempPath();
    return QDir(dir).filePath(name);
}

QString MediaPath(const QString& name)
{
    const QString path = QDir(MediaDir()).filePath(name);
    // Only warns: the path is returned either way, so the caller has to check the file.
    if (!QFile::exists(path))
        qWarning("test media missing: %s", qPrintable(path));
    return path;
}

QString FfmpegPath()
{
    const QString p = qEnvironmentVariable("LMV_TEST_FFMPEG");
    return p.isEmpty() ? QStringLiteral("ffmpeg") : p;
}

QByteArray RunProgram(const QString& program, const QStringList& args, int* exitCode, int timeoutMs)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start(program, args);
    if (!p.waitForStarted(30000)) {
        if (exitCode)
            *exitCode = -1;
        return {};
    }
    // Signals end of input, so a program that reads standard input does not wait for more.
    p.closeWriteChannel();
    p.waitForFinished(timeoutMs);
    // A crash reads as -1, the same as a failure to start.
    if (exitCode)
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return p.readAllStandardOutput();
}

LogCapture::LogCapture()
{
    Logger* log = Logger::GetInstance();
    // With this as context, a message from another thread is queued to this object's thread, so
    // the lists need no lock.
    connect(log, &Logger::ErrorLogged, this, [this](const QString& m) { errors << m; });
    connect(log, &Logger::WarningLogged, this, [this](const QString& m) { warnings << m; });
    connect(log, &Logger::InfoLogged, this, [this](const QString& m) { infos << m; });
    connect(log, &Logger::OutputLogged, this, [this](const QString& m) { outputs << m; });
}

bool LogCapture::HasErrorContaining(const QString& text) const
{
    for (const QString& e : errors)
        if (e.contains(text))
            return true;
    return false;
}

void LogCapture::Clear()
{
    errors.clear();
    warnings.clear();
    infos.clear();
    outputs.clear();
}

} // namespace testsupport
