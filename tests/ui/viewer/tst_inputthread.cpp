// The input polling thread: one thread per start, a bounded stop, a stalled
// worker that finishes later without an abort, and no late samples.

#include "ui/viewer/InputThreadManager.h"
#include "ui/viewer/InputWorker.h"

#include <QCursor>
#include <QElapsedTimer>
#include <QPointer>
#include <QSignalSpy>
#include <QThread>
#include <QWidget>
#include <QtTest>

class TestInputThread : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        viewer.resize(200, 100);
        viewer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&viewer));
    }

    void stopWithoutStart()
    {
        InputThreadManager manager;
        manager.Stop();
        QVERIFY(!manager.IsRunning());
        QVERIFY(!manager.GetThread());
    }

    // Samples come in the viewer's coordinates, also from outside it; a
    // second start while running keeps the one thread.
    void samplesAndOneThread()
    {
        InputThreadManager manager;
        QSignalSpy samples(&manager, &InputThreadManager::MousePositionChanged);
        QCursor::setPos(viewer.mapToGlobal(QPoint(30, 40)));
        manager.Start(&viewer);
        QThread* thread = manager.GetThread();
        QVERIFY(thread);
        manager.Start(&viewer);
        QCOMPARE(manager.GetThread(), thread);
        QVERIFY(manager.IsRunning());
        QTRY_VERIFY_WITH_TIMEOUT(samples.count() > 5, 5000);
        QCOMPARE(samples.last().at(0).toPoint(), QPoint(30, 40));

        QCursor::setPos(viewer.mapToGlobal(QPoint(-50, 300)));
        QTRY_COMPARE_WITH_TIMEOUT(samples.last().at(0).toPoint(), QPoint(-50, 300), 5000);

        QPointer<QThread> finished(thread);
        manager.Stop();
        QVERIFY(!manager.IsRunning());
        QTRY_VERIFY_WITH_TIMEOUT(finished.isNull(), 5000); // deleted once finished
    }

    // Samples still queued when the stroke ends never reach the next one.
    void noSamplesAfterStop()
    {
        InputThreadManager manager;
        QSignalSpy samples(&manager, &InputThreadManager::MousePositionChanged);
        manager.Start(&viewer);
        QTRY_VERIFY_WITH_TIMEOUT(samples.count() > 0, 5000);
        QThread::msleep(20); // the worker queues samples while the GUI thread is busy
        manager.Stop();
        samples.clear();
        manager.Start(&viewer);
        manager.Stop();
        QTest::qWait(50);
        QCOMPARE(samples.count(), 0);
    }

    // A worker stalled longer than the stop timeout: Stop returns in about
    // 250 ms, the thread finishes later and is deleted then, without abort.
    void stalledWorker()
    {
        InputThreadManager manager;
        manager.Start(&viewer);
        InputWorker* worker = manager.GetWorker();
        QPointer<QThread> thread(manager.GetThread());
        std::atomic<bool> stalled{false};
        connect(
            worker, &InputWorker::MousePositionChanged, worker,
            [&stalled](QPoint) {
                if (!stalled.exchange(true))
                    QThread::msleep(800);
            },
            Qt::DirectConnection);
        QTRY_VERIFY_WITH_TIMEOUT(stalled.load(), 5000);
        QElapsedTimer clock;
        clock.start();
        manager.Stop();
        const qint64 waited = clock.elapsed();
        QVERIFY2(waited >= 200 && waited < 600, qPrintable(QString::number(waited)));
        QVERIFY(thread);
        QVERIFY(!manager.IsRunning());
        QTRY_VERIFY_WITH_TIMEOUT(thread.isNull(), 5000);
    }

    // A prompt stop: the loop sees the shutdown at its next pass.
    void stopIsPrompt()
    {
        InputThreadManager manager;
        manager.Start(&viewer);
        QPointer<QThread> thread(manager.GetThread());
        QTRY_VERIFY_WITH_TIMEOUT(manager.GetWorker()->IsRunning(), 5000);
        QElapsedTimer clock;
        clock.start();
        manager.Stop();
        QVERIFY2(clock.elapsed() < 200, qPrintable(QString::number(clock.elapsed())));
        QTRY_VERIFY_WITH_TIMEOUT(thread.isNull(), 5000);
    }

private:
    QWidget viewer;
};

QTEST_MAIN(TestInputThread)
#include "tst_inputthread.moc"
