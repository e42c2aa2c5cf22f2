// lmv-test-needs: media
// Parse requests: a batch far larger than the core count runs about one
// parse task per core at a time, starts the rest in request order, and every
// request reports; a request whose timeline is retired before it started is
// dropped.
#include "engine/AvManager.h"
#include "engine/AvWorkerTask.h"
#include "timeline/Timeline.h"

#include "TestSupport.h"

#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <memory>
#include <vector>

class TestAvManagerParse : public QObject
{
    Q_OBJECT

private slots:
    void parsesRunOnePerCore()
    {
        AvManager av;
        const int cores = std::max(1, QThread::idealThreadCount());
        const int count = cores * 3 + 1;
        int maxRunning = 0;
        int reported = 0;
        QList<int> startOrder;
        std::vector<std::unique_ptr<Timeline>> timelines;
        connect(&av, &AvManager::TaskStarted, this, [&](int, AvWorkerTask* task) {
            if (task->type != AvWorkerTask::ParseSource)
                return;
            // A parse reports before its worker ends, and the next one starts
            // when the worker has ended: started minus reported is what runs.
            for (size_t i = 0; i < timelines.size(); ++i)
                if (timelines[i].get() == task->timeline)
                    startOrder.append(int(i));
            maxRunning = std::max(maxRunning, int(startOrder.size()) - reported);
        });
        for (int i = 0; i < count; ++i) {
            timelines.push_back(std::make_unique<Timeline>(
                testsupport::MediaPath(i % 2 ? "two_audio.mkv" : "h264_gop24.mp4"), QString(),
                QUuid::createUuid()));
            connect(timelines.back().get(), &Timeline::SourceParsed, this, [&] { ++reported; });
        }
        // The last request is retired before it could start.
        for (auto& t : timelines)
            av.ParseSource(t.get());
        av.RetireTimeline(timelines.back().get());
        QTRY_COMPARE_WITH_TIMEOUT(reported, count - 1, 60000);
        QVERIFY(maxRunning <= cores);
        QVERIFY(maxRunning >= 1);
        QCOMPARE(startOrder.size(), count - 1);
        for (int i = 0; i < startOrder.size(); ++i)
            QCOMPARE(startOrder[i], i);
        QTRY_COMPARE_WITH_TIMEOUT(av.GetWorkerCount(), 1, 10000);
        av.ShutdownAll();
    }
};

QTEST_GUILESS_MAIN(TestAvManagerParse)
#include "tst_avmanagerparse.moc"
