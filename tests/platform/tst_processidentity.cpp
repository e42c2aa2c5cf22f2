// Telling a running process from one that ended or whose id was recycled.
#include "platform/Platform.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QtTest>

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
};

QTEST_GUILESS_MAIN(TestProcessIdentity)
#include "tst_processidentity.moc"
