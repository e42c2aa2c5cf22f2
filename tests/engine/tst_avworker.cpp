// lmv-test-needs: media
#include "engine/AvWorker.h"

#include "media/AvParser.h"
#include "timeline/Timeline.h"

#include "TestSupport.h"

#include <QSignalSpy>
#include <QThread>
#include <QtTest>

// The worker's signals re-emitted on the test's thread (through queued
// connections, as the engine manager receives them), so spies never read
// what the worker's thread writes.
class WorkerSignals : public QObject
{
    Q_OBJECT
signals:
    void TaskCompleted(int id);
    void VideoFrameChanged(int id, VideoFramePtr videoFrame, VideoFramePtr previousFrame,
                           VideoFramePtr nextFrame);
};

// One worker on a thread of its own, driven as the engine manager drives it:
// queued requests carrying worker ids.
class TestAvWorker : public QObject
{
    Q_OBJECT

    static constexpr int kId = 7;
    QThread* thread = nullptr;
    AvWorker* worker = nullptr;
    WorkerSignals* relay = nullptr;

    // Queued to the worker's thread, as the manager's broadcasts are.
    void DoTask(int id, AvWorkerTask* task)
    {
        QMetaObject::invokeMethod(worker, [w = worker, id, task] { w->DoTask(id, task); },
                                  Qt::QueuedConnection);
    }
    void EndTask(int id)
    {
        QMetaObject::invokeMethod(worker, [w = worker, id] { w->EndTask(id); },
                                  Qt::QueuedConnection);
    }

private slots:
    void init()
    {
        thread = new QThread;
        worker = new AvWorker(kId);
        relay = new WorkerSignals;
        connect(worker, &AvWorker::TaskCompleted, relay, &WorkerSignals::TaskCompleted);
        connect(worker, &AvWorker::VideoFrameChanged, relay, &WorkerSignals::VideoFrameChanged);
        worker->moveToThread(thread);
        thread->start();
    }

    void cleanup()
    {
        EndTask(-1);
        thread->quit();
        QVERIFY(thread->wait(5000));
        delete worker;
        delete thread;
        delete relay;
    }

    // Requests for other workers, and a second task while one runs, are
    // ignored; the audio-output task runs until EndTask, which completes it.
    void actsOnOwnIdOnly()
    {
        AvWorkerTask output{AvWorkerTask::AudioOutput, nullptr, nullptr};
        AvWorkerTask parse{AvWorkerTask::ParseSource, nullptr, nullptr};
        QSignalSpy completed(relay, &WorkerSignals::TaskCompleted);
        DoTask(kId + 1, &parse);
        DoTask(kId, &output);
        DoTask(kId, &parse); // busy
        EndTask(kId + 1);
        QVERIFY(!completed.wait(200));
        EndTask(-1);
        QVERIFY(completed.wait(5000));
        QCOMPARE(completed.count(), 1);
        QCOMPARE(completed.first().at(0).toInt(), kId);
    }

    // A stop that reaches the thread together with its decode task (both
    // waiting while the thread was busy) still ends the task.
    void stopQueuedWithTheTaskEndsIt()
    {
        Timeline timeline(testsupport::MediaPath("h264_gop24.mp4"), QString(), QUuid());
        AvParser parser;
        parser.Parse(timeline.GetSource(), 0);
        timeline.SetOutputId(0);
        timeline.CreateDecodeTracks();
        AvWorkerTask decode{AvWorkerTask::DecodeVideo, &timeline, nullptr};
        QSignalSpy completed(relay, &WorkerSignals::TaskCompleted);
        QMetaObject::invokeMethod(worker, [] { QThread::msleep(300); }, Qt::QueuedConnection);
        QThread::msleep(50); // the thread is now busy
        DoTask(kId, &decode);
        EndTask(kId);
        QVERIFY(completed.wait(5000));
    }

    void parseOfInvalidTimelineCompletes()
    {
        Timeline edited; // no source
        AvWorkerTask parse{AvWorkerTask::ParseSource, &edited, nullptr};
        testsupport::LogCapture log;
        QSignalSpy completed(relay, &WorkerSignals::TaskCompleted);
        DoTask(kId, &parse);
        QVERIFY(completed.wait(5000));
        QTRY_VERIFY(log.HasErrorContaining("Parse source failed. Source timeline is invalid."));
    }

    // A video decode task hands out pictures until stopped, ends with one
    // hand-out of three empty frames, then completes with its cache cleared.
    void videoDecodeEndsWithEmptyFrames()
    {
        Timeline timeline(testsupport::MediaPath("h264_gop24.mp4"), QString(), QUuid());
        AvParser parser;
        parser.Parse(timeline.GetSource(), 0);
        QVERIFY(timeline.HasVideo());
        timeline.SetOutputId(0);
        timeline.CreateDecodeTracks();
        AvWorkerTask decode{AvWorkerTask::DecodeVideo, &timeline, nullptr};

        QSignalSpy frames(relay, &WorkerSignals::VideoFrameChanged);
        QSignalSpy completed(relay, &WorkerSignals::TaskCompleted);
        DoTask(kId, &decode);
        QVERIFY(frames.wait(5000));
        const auto first = frames.first().at(1).value<VideoFramePtr>();
        QVERIFY(first && first->frame == 0);
        QCOMPARE(frames.first().at(0).toInt(), kId);

        EndTask(kId + 1); // another worker's stop
        QVERIFY(!completed.wait(200));
        EndTask(kId);
        QVERIFY(completed.wait(5000));
        const QList<QVariant> last = frames.last();
        QVERIFY(!last.at(1).value<VideoFramePtr>() && !last.at(2).value<VideoFramePtr>()
                && !last.at(3).value<VideoFramePtr>());
        QVERIFY(!timeline.IsVideoCachedAtPlaybackTime());
    }
};

QTEST_GUILESS_MAIN(TestAvWorker)
#include "tst_avworker.moc"
