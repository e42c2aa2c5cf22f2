// Telling a running process from one that ended or whose id was recycled;
// its processor time; the size of the input pipe of a child process.
#include "platform/Platform.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QtTest>

#include <fcntl.h>
#include <unistd.h>

class TestProcessIdentity : public QObject
{
    Q_OBJECT

private slots:
    void currentProcessRuns()
    {
        const platform::ProcessIdentity self = platform::CurrentProcessIdentity();
        QCOMPARE(self.pid, QCoreApplication::applicationPid());
        QVERIFY(self.startTime > 0);
        QVERIFY(platform::IsProcessRunning(self));
        QVERIFY(platform::IsProcessRunning({self.pid, 0}));
        // Same id, other start time: the id was given to a new process.
        QVERIFY(!platform::IsProcessRunning({self.pid, self.startTime + 1}));
        QVERIFY(!platform::IsProcessRunning({0, 0}));
        QVERIFY(!platform::IsProcessRunning({-1, 0}));
    }

    void endedProcessDoesNotRun()
    {
        QProcess child;
        child.start(QStringLiteral("sleep"), {QStringLiteral("30")});
        QVERIFY(child.waitForStarted());
        const qint64 pid = child.processId();
        QVERIFY(platform::IsProcessRunning({pid, 0}));
        child.kill();
        child.waitForFinished();
        QVERIFY(!platform::IsProcessRunning({pid, 0}));
    }

    // Processor time grows while a process works; unknown processes give -1.
    void cpuTimeGrowsWithWork()
    {
        const qint64 pid = QCoreApplication::applicationPid();
        const qint64 before = platform::ProcessCpuTimeMs(pid);
        QVERIFY(before >= 0);
        QElapsedTimer timer;
        timer.start();
        volatile quint64 sink = 0;
        while (platform::ProcessCpuTimeMs(pid) < before + 30 && timer.elapsed() < 10000)
            for (int i = 0; i < 1000000; ++i)
                sink = sink + quint64(i);
        QVERIFY(platform::ProcessCpuTimeMs(pid) >= before + 30);
        QCOMPARE(platform::ProcessCpuTimeMs(0), qint64(-1));
    }

    // The standard input, when it is a pipe, grows to 1 MiB.
    void standardInputPipeGrows()
    {
        QFile max(QStringLiteral("/proc/sys/fs/pipe-max-size"));
        if (!max.open(QIODevice::ReadOnly) || max.readAll().trimmed().toInt() < (1 << 20))
            QSKIP("this system allows no 1 MiB pipes");
        int fds[2];
        QCOMPARE(::pipe(fds), 0);
        const int savedInput = ::dup(0);
        QVERIFY(savedInput >= 0);
        QVERIFY(::dup2(fds[0], 0) == 0);
        const int before = ::fcntl(0, F_GETPIPE_SZ);
        platform::EnlargeStandardInputPipe();
        const int after = ::fcntl(0, F_GETPIPE_SZ);
        ::dup2(savedInput, 0);
        ::close(savedInput);
        ::close(fds[0]);
        ::close(fds[1]);
        QVERIFY(before > 0);
        QCOMPARE(after, 1 << 20);
    }
};

QTEST_GUILESS_MAIN(TestProcessIdentity)
#include "tst_processidentity.moc"
