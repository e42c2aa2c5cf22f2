// lmv-test-needs: media ffmpeg
#include "EngineFixture.h"

#include "app/Settings.h"
#include "engine/ExportProperties.h"

#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

using fixture::Engine;

// The engine manager's worker side on a real engine: which timelines decode
// where, the primary timeline, cache shares, nested waits and shutdown.
class TestAvManager : public QObject
{
    Q_OBJECT

    std::unique_ptr<Engine> engine;
    AvManager* av = nullptr;

    Timeline* Open(const char* name = "h264_gop24.mp4")
    {
        Timeline* t = engine->OpenSource(QString::fromLatin1(name));
        if (!t)
            qFatal("could not parse %s", name);
        return t;
    }

private slots:
    void init()
    {
        settings::cacheSize = 1024;
        settings::loopState = 0;
        settings::pausePlaybackOnSeek = false;
        engine = std::make_unique<Engine>();
        av = engine->av.get();
    }

    void cleanup()
    {
        engine.reset();
        av = nullptr;
    }

    // Outputs other than 0..3 are refused: nothing is decoded or retired, and
    // parse or export workers (whose timelines have no output) stay alone.
    void outputIdRefused_data()
    {
        QTest::addColumn<int>("outputId");
        QTest::newRow("-1") << -1;
        QTest::newRow("4") << 4;
        QTest::newRow("16") << 16;
    }

    void outputIdRefused()
    {
        QFETCH(int, outputId);
        Timeline* t = Open();
        const int before = av->GetWorkerCount();
        QSignalSpy ended(av, &AvManager::TimelineDecodingEnded);
        QSignalSpy stopped(av, &AvManager::WorkerShutdownStarted);
        testsupport::LogCapture log;

        av->DecodeTimeline(t, outputId);
        av->EndDecodingTask(outputId, true, true);

        QCOMPARE(av->GetWorkerCount(), before);
        QCOMPARE(t->GetOutputId(), -1);
        QVERIFY(av->GetPrimaryTimeline() == nullptr);
        QCOMPARE(ended.count(), 0);
        QCOMPARE(stopped.count(), 0);
        QCOMPARE(log.errors.size(), 2);
        QVERIFY(log.HasErrorContaining(QString::number(outputId)));
    }

    void nullTimelineAndInvalidSourceLogged()
    {
        testsupport::LogCapture log;
        av->DecodeTimeline(nullptr, 0);
        Timeline edited;
        av->ParseSource(&edited);
        QVERIFY(log.HasErrorContaining("Failed to decode timeline. Timeline is NULL."));
        QVERIFY(log.HasErrorContaining("Failed to parse source. Invalid source timeline."));
        QCOMPARE(av->GetWorkerCount(), 1); // the audio output only
    }

    // cacheSize split among the decoding timelines, at least 256 MB each.
    void cacheShares_data()
    {
        QTest::addColumn<int>("cacheSize");
        QTest::addColumn<int>("timelines");
        QTest::addColumn<int>("share");
        QTest::newRow("1024 / 4") << 1024 << 4 << 256;
        QTest::newRow("512 / 4") << 512 << 4 << 256;
        QTest::newRow("1024 / 1") << 1024 << 1 << 1024;
        QTest::newRow("1024 / 2") << 1024 << 2 << 512;
        QTest::newRow("3000 / 3") << 3000 << 3 << 1000;
    }

    void cacheShares()
    {
        QFETCH(int, cacheSize);
        QFETCH(int, timelines);
        QFETCH(int, share);
        settings::cacheSize = cacheSize;
        QList<Timeline*> opened;
        for (int i = 0; i < timelines; ++i) {
            opened << Open();
            av->DecodeTimeline(opened.last(), i);
        }
        for (Timeline* t : std::as_const(opened))
            QCOMPARE(t->GetCacheSize(), share);
    }

    // A share that shrinks refills every decode worker's cache; one that grows
    // refreshes nothing.
    void refreshOnlyWhenShareShrinks()
    {
        Timeline* a = Open();
        Timeline* b = Open();
        QSignalSpy refresh(av, &AvManager::RefreshCacheRequested);
        av->DecodeTimeline(a, 0);
        QCOMPARE(refresh.count(), 0);
        av->DecodeTimeline(b, 1);
        QCOMPARE(refresh.count(), 2); // a's audio and video workers
        QCOMPARE(a->GetCacheSize(), 512);
        refresh.clear();
        av->EndDecodingTask(1, true, true);
        QCOMPARE(a->GetCacheSize(), 1024);
        QCOMPARE(refresh.count(), 0);
    }

    void primaryFollowsLowestOutput()
    {
        Timeline* a = Open();
        Timeline* b = Open();
        Timeline* c = Open();
        av->DecodeTimeline(a, 1);
        QCOMPARE(av->GetPrimaryTimeline(), a);
        av->SetPlaybackTime(a->FrameToTime(30));

        // Output 2 beside primary output 1: the primary stays, its time is copied.
        av->DecodeTimeline(b, 2);
        QCOMPARE(av->GetPrimaryTimeline(), a);
        QCOMPARE(b->GetPlaybackFrame(), 30);

        // Output 0 below the primary takes over.
        QSignalSpy primary(av, &AvManager::PrimaryTimelineChanged);
        av->DecodeTimeline(c, 0);
        QCOMPARE(av->GetPrimaryTimeline(), c);
        QCOMPARE(av->GetPrimaryOutputId(), 0);
        QCOMPARE(primary.count(), 1);

        // Ending output 0 hands the primary to the next lowest.
        av->EndDecodingTask(0, true);
        QCOMPARE(av->GetPrimaryTimeline(), a);
        QCOMPARE(c->GetOutputId(), -1);
        QCOMPARE(av->GetDecodingTimeline(2), b);
        QVERIFY(av->GetDecodingTimeline(0) == nullptr);

        av->EndDecodingTask(1, true);
        av->EndDecodingTask(2, true);
        QVERIFY(av->GetPrimaryTimeline() == nullptr);
        QCOMPARE(primary.last().at(0).value<Timeline*>(), nullptr);
    }

    // Moving a timeline to another output clears the output it left, unless
    // the viewer keeps its picture.
    void moveClearsOldOutput_data()
    {
        QTest::addColumn<bool>("keep");
        QTest::newRow("clear") << false;
        QTest::newRow("keep") << true;
    }

    void moveClearsOldOutput()
    {
        QFETCH(bool, keep);
        Timeline* t = Open();
        av->DecodeTimeline(t, 1);
        QTRY_VERIFY(engine->LastPicture(1) != nullptr);
        engine->delivered.clear();
        av->DecodeTimeline(t, 0, true, true, keep);
        QCOMPARE(t->GetOutputId(), 0);
        QCOMPARE(av->GetDecodingTimeline(0), t);
        const bool cleared = std::any_of(engine->delivered.begin(), engine->delivered.end(),
                                         [](const fixture::Delivered& d) {
                                             return d.outputId == 1 && !d.picture;
                                         });
        QCOMPARE(cleared, !keep);
        QTRY_VERIFY(engine->LastPicture(0) != nullptr);
    }

    // Editing the primary's master track twice in a row rebuilds the decode
    // tracks at once and once more after both workers reported back.
    void trackEditsCoalesce()
    {
        Timeline* t = Open();
        av->DecodeTimeline(t, 0);
        QSignalSpy updates(av, &AvManager::DecodeTrackUpdated);
        emit t->MasterTrackEdited();
        emit t->MasterTrackEdited();
        QCOMPARE(updates.count(), 2); // audio and video worker, once
        QTRY_COMPARE(updates.count(), 4);
        QTest::qWait(100);
        QCOMPARE(updates.count(), 4);
    }

    // A DecodeTimeline arriving while another one waits for retired workers
    // runs after it; both end up decoding where they were asked to.
    void nestedDecodeTimelineRunsAfter()
    {
        Timeline* a = Open();
        Timeline* b = Open();
        Timeline* c = Open();
        av->DecodeTimeline(a, 0);
        QTRY_VERIFY(engine->LastPicture(0) != nullptr);

        bool nestedRan = false;
        QTimer::singleShot(0, av, [&] {
            nestedRan = true;
            av->DecodeTimeline(b, 1);
            QVERIFY(av->GetDecodingTimeline(1) == nullptr); // not yet: queued
        });
        av->DecodeTimeline(c, 0); // retires a's workers and waits for them
        QVERIFY(nestedRan);
        QCOMPARE(av->GetDecodingTimeline(0), c);
        QCOMPARE(av->GetDecodingTimeline(1), b);
        QCOMPARE(a->GetOutputId(), -1);
        QCOMPARE(av->GetPrimaryTimeline(), c);
        QCOMPARE(av->GetWorkerCount(), 5); // audio output + two per timeline
        QTRY_VERIFY(engine->LastPicture(1) != nullptr);
    }

    // Workers that reported their end while a queued request waited to run
    // are seen by that request's wait (it must not wait for ever).
    void waitSeesEndsReportedBeforeIt()
    {
        Timeline* a = Open();
        Timeline* b = Open();
        av->DecodeTimeline(a, 0);
        QTRY_VERIFY(engine->LastPicture(0) != nullptr);
        av->EndDecodingTask(0, true);
        bool done = false;
        QMetaObject::invokeMethod(
            av, [&] { av->DecodeTimeline(b, 0); done = true; }, Qt::QueuedConnection);
        QThread::msleep(500); // the retired workers report back meanwhile
        QTRY_VERIFY_WITH_TIMEOUT(done, 5000);
        QCOMPARE(av->GetDecodingTimeline(0), b);
    }

    // A shutdown arriving while DecodeTimeline waits makes it give up: no
    // worker starts after the shutdown, and the lists stay whole.
    void shutdownDuringWaitAbandonsDecode()
    {
        Timeline* a = Open();
        Timeline* c = Open();
        av->DecodeTimeline(a, 0);
        QTRY_VERIFY(engine->LastPicture(0) != nullptr);

        QTimer::singleShot(0, av, [&] { av->Shutdown(false, 2000); });
        av->DecodeTimeline(c, 0);
        QVERIFY(av->GetDecodingTimeline(0) == nullptr);
        QCOMPARE(c->GetOutputId(), -1);
        QVERIFY(av->GetPrimaryTimeline() == nullptr);
        QCOMPARE(av->GetWorkerCount(), 1); // the audio output

        // The engine is usable afterwards.
        av->DecodeTimeline(c, 0);
        QCOMPARE(av->GetDecodingTimeline(0), c);
        QTRY_VERIFY(engine->LastPicture(0) != nullptr);
    }

    // A timeline deleted while its DecodeTimeline waits is left alone.
    void timelineDeletedDuringWait()
    {
        Timeline* a = Open();
        Timeline* c = Open();
        av->DecodeTimeline(a, 0);
        QTRY_VERIFY(engine->LastPicture(0) != nullptr);
        auto it = std::find_if(engine->timelines.begin(), engine->timelines.end(),
                               [c](const auto& t) { return t.get() == c; });
        it->release();
        engine->timelines.erase(it);
        QTimer::singleShot(0, av, [c] { delete c; });
        av->DecodeTimeline(c, 0);
        QCOMPARE(av->GetWorkerCount(), 1);
        QVERIFY(av->GetPrimaryTimeline() == nullptr);
    }

    void decodeDuringShutdownRefused()
    {
        Timeline* a = Open();
        Timeline* b = Open();
        av->DecodeTimeline(a, 0);
        testsupport::LogCapture log;
        QTimer::singleShot(0, av, [&] { av->DecodeTimeline(b, 1); });
        av->Shutdown(false, 2000);
        QVERIFY(log.HasErrorContaining("shutting down"));
        QCOMPARE(b->GetOutputId(), -1);
        QCOMPARE(av->GetWorkerCount(), 1);
    }

    // Shutdown stops every decode worker well within its time-out; the
    // partial one keeps the audio output, the full one ends it too.
    void shutdownWithinTimeout()
    {
        Timeline* a = Open();
        Timeline* b = Open();
        av->DecodeTimeline(a, 0);
        av->DecodeTimeline(b, 1);
        av->Play(true);
        QTRY_VERIFY(engine->LastPicture(1) != nullptr);

        QElapsedTimer timer;
        timer.start();
        av->Shutdown(false, 1000);
        QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(av->GetWorkerCount(), 1);
        QVERIFY(!av->IsPlaying());
        QVERIFY(av->GetPrimaryTimeline() == nullptr);

        timer.restart();
        av->ShutdownAll();
        QVERIFY(timer.elapsed() < 1000);
        QCOMPARE(av->GetWorkerCount(), 0);
    }

    // Both export tasks run on copies of the timeline, beside its decoding;
    // an export never prepared (no ffmpeg program, no files) fails in both
    // tasks, which end once and are retired.
    void unpreparedExportTasksFailAndEnd()
    {
        Timeline* t = Open();
        av->DecodeTimeline(t, 0);
        ExportProperties properties;
        properties.timeline = t;
        QSignalSpy ended(av, &AvManager::ExportTasksEnded);
        av->StartTimelineExport(&properties);
        av->SetPlaybackTime(t->FrameToTime(40));
        QVERIFY(ended.wait(5000));
        QCOMPARE(ended.count(), 1);
        QVERIFY(properties.failed);
        QVERIFY(!properties.audioTaskRunning);
        QVERIFY(!properties.videoTaskRunning);
        QTRY_COMPARE(av->GetWorkerCount(), 3);
    }

    void exportWithNothingToRunEnds()
    {
        ExportProperties properties;
        properties.excludeAudio = true;
        properties.noVideo = true;
        QSignalSpy ended(av, &AvManager::ExportTasksEnded);
        av->StartTimelineExport(&properties);
        QCOMPARE(ended.count(), 1);
        QCOMPARE(av->GetWorkerCount(), 1);
    }

    void cacheStatsLogged()
    {
        Timeline* t = Open();
        av->DecodeTimeline(t, 0);
        av->SetPlaybackTime(1500000);
        testsupport::LogCapture log;
        av->LogCacheStats();
        QTRY_COMPARE(log.outputs.size(), 1);
        const QString text = log.outputs.first();
        QVERIFY2(text.startsWith("\nPlayback Time: 1.5 (1500000)\nUpdates Paused: "), qPrintable(text));
        QVERIFY(text.contains("Audio Playback Ready: "));
        QVERIFY(text.contains("OutputID: 0"));
    }
};

QTEST_GUILESS_MAIN(TestAvManager)
#include "tst_avmanager.moc"
