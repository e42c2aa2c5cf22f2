// Telling a running process from one that ended or whose id was recycled.
#include "platform/Platform.h"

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
};

QTEST_GUILESS_MAIN(TestProcessIdentity)
#include "tst_processidentity.moc"
