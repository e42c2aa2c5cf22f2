#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

// Helpers shared by the test executables.

namespace testsupport {

// Folder of the media generated for this build (tests that need "media").
QString MediaDir();
// Full path of a generated media file; fails the calling test's QVERIFY when
// the file does not exist (use QVERIFY(QFile::exists(...)) for clarity).
QString MediaPath(const QString& name);
// Where a test writes a screen grab for a look: $LMV_SCREENSHOT_DIR, else
// the temporary folder.
QString ScreenshotPath(const QString& name);
// The ffmpeg program to compare against.
QString FfmpegPath();
// Runs a program to completion; returns its standard output (stderr dropped).
QByteArray RunProgram(const QString& program, const QStringList& args, int* exitCode = nullptr,
                      int timeoutMs = 120000);

// Records every message the logger emits while it lives (on any thread;
// messages from other threads arrive when the test's event loop runs).
class LogCapture : public QObject
{
    Q_OBJECT
public:
    LogCapture();
    QStringList errors;
    QStringList warnings;
    QStringList infos;
    QStringList outputs;
    bool HasErrorContaining(const QString& text) const;
    void Clear();
};

} // namespace testsupport
