#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTest>

// Helpers shared by the test executables.

namespace testsupport {

// Folder of the media generated for this build (tests that need "media").
QString MediaDir();
// Full path of a generated media file; fails the calling test's QVERIFY when
// the file does not exist (use QVERIFY(QFile::exists(...)) for clarity).
QString MediaPath(const QString& name);
// The ffmpeg program to compare against.
QString FfmpegPath();
// Runs a program to completion; returns its standard output (stderr dropped).
QByteArray RunProgram(const QString& program, const QStringList& args, int* exitCode = nullptr,
                      int timeoutMs = 120000);

// Waits (running the event loop) until done() holds. A slow machine is given
// time as long as progress() keeps changing: it gives up only after idleMs
// without progress, or after totalMs in all. False when done() never held.
template <typename Done, typename Progress>
bool WaitWhileProgressing(Done done, Progress progress, int idleMs, int totalMs)
{
    QElapsedTimer total, idle;
    total.start();
    idle.start();
    auto last = progress();
    while (!done()) {
        if (idle.elapsed() > idleMs || total.elapsed() > totalMs)
            return false;
        // Events, then a pause: done() and progress() may take locks the
        // awaited work needs (an audio server's), so they are not polled
        // in a busy loop.
        QTest::qWait(10);
        const auto now = progress();
        if (now != last) {
            last = now;
            idle.restart();
        }
    }
    return true;
}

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
