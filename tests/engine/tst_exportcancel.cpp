// lmv-test-needs: media ffmpeg
#include "ExportFixture.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace exportfixture;

// Exports ended early: a user cancel, closing the program (the engine shut
// down), and a source of the export being reloaded or removed. Each leaves no
// ffmpeg running, no half output, and signals the end once.
class TestExportCancel : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

    struct Setup
    {
        std::unique_ptr<fixture::Engine> engine;
        Timeline* movie = nullptr;  // pictures and sound
        Timeline* large = nullptr;  // 12 s of 720p pictures
        std::unique_ptr<Timeline> edit;
    };

    // An edit long enough to be caught running: both tasks work on it.
    Setup MakeSetup()
    {
        Setup s;
        s.engine = std::make_unique<fixture::Engine>();
        s.movie = s.engine->OpenSource("av_h264_aac.mp4");
        s.large = s.engine->OpenSource("h264_720p_gop24.mp4");
        if (s.movie && s.large)
            s.edit = MakeEdit({s.movie, s.large});
        return s;
    }

    // Runs the export and, once a few frames are written, the interruption.
    template <typename Interrupt>
    ExportRun RunInterrupted(Setup& s, ExportProperties& p, Interrupt interrupt)
    {
        return RunExport(s.engine->av.get(), p, [&] {
            QElapsedTimer timer;
            timer.start();
            while (p.captureProgress < 3.0f && timer.elapsed() < 60000)
                QTest::qWait(10);
            QVERIFY(p.videoTaskRunning);
            interrupt();
        });
    }

    void CheckEndedCleanly(const ExportRun& run, const ExportProperties& p)
    {
        QVERIFY(!run.timedOut);
        QCOMPARE(run.ended, 1);
        QCOMPARE(RunningFfmpegChildren(), 0);
        QVERIFY(!p.audioTaskRunning);
        QVERIFY(!p.videoTaskRunning);
        QVERIFY(!QFileInfo::exists(p.outputFilePath));
        QVERIFY(!QFileInfo::exists(p.tempDirPath));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
        QCOMPARE(run.removeError, QString());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        settings::ffmpegExePath = FfmpegProgram();
    }

    void userCancel()
    {
        Setup s = MakeSetup();
        QVERIFY(s.edit);
        ExportProperties p = MakeProperties(s.edit.get(), dir.path() + "/cancel.mp4", 1280, 720);
        const ExportRun run = RunInterrupted(s, p, [&] { p.cancelled = true; });
        CheckEndedCleanly(run, p);
        QTRY_COMPARE(s.engine->av->GetWorkerCount(), 1);
    }

    // Closing the program: ShutdownAll returns with the export ended, its
    // threads and ffmpeg gone.
    void closeDuringExport()
    {
        Setup s = MakeSetup();
        QVERIFY(s.edit);
        ExportProperties p = MakeProperties(s.edit.get(), dir.path() + "/close.mp4", 1280, 720);
        QSignalSpy ended(s.engine->av.get(), &AvManager::ExportTasksEnded);
        const ExportRun run = RunInterrupted(s, p, [&] {
            s.engine->av->ShutdownAll();
            QCOMPARE(ended.count(), 1);
            QCOMPARE(RunningFfmpegChildren(), 0);
            QCOMPARE(s.engine->av->GetWorkerCount(), 0);
        });
        QVERIFY(p.cancelled);
        CheckEndedCleanly(run, p);
    }

    // A source of the export about to be reloaded or removed: the export is
    // cancelled (logged) and over when the call returns. Another timeline's
    // change leaves it running.
    void sourceChangeDuringExport_data()
    {
        QTest::addColumn<bool>("bySource");
        QTest::newRow("timeline retired") << false;
        QTest::newRow("source reloaded") << true;
    }

    void sourceChangeDuringExport()
    {
        QFETCH(bool, bySource);
        Setup s = MakeSetup();
        QVERIFY(s.edit);
        Timeline* other = s.engine->OpenSource("tone_44k_mono.wav");
        QVERIFY(other);
        AvManager* av = s.engine->av.get();
        ExportProperties p = MakeProperties(s.edit.get(), dir.path() + "/reload.mp4", 1280, 720);
        QSignalSpy ended(av, &AvManager::ExportTasksEnded);
        const ExportRun run = RunInterrupted(s, p, [&] {
            av->CancelExportsUsing(other);
            av->CancelExportsUsing(other->GetSource());
            QVERIFY(!p.cancelled);
            QVERIFY(av->IsExportRunning());
            if (bySource)
                av->CancelExportsUsing(s.large->GetSource());
            else
                av->RetireTimeline(s.large);
            QVERIFY(p.cancelled);
            QVERIFY(!av->IsExportRunning());
            QCOMPARE(ended.count(), 1);
            QCOMPARE(RunningFfmpegChildren(), 0);
        });
        QVERIFY(run.LogContains("Export cancelled"));
        CheckEndedCleanly(run, p);
    }
};

QTEST_GUILESS_MAIN(TestExportCancel)
#include "tst_exportcancel.moc"
