// lmv-test-needs: audio media
// Deleting project items on a real engine: the engine lets go of a timeline
// (decode workers, a parse of it, the audio output playing it) before the
// project deletes it, many times in a row.
#include "ProjectFixture.h"

#include "app/Settings.h"
#include "engine/AvManager.h"
#include "media/Source.h"

#include "TestSupport.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

using namespace fixture;

namespace {

constexpr int kRounds = 8;

// Fails the run when a retirement does not come back (it pumps events, so
// the timer fires inside it).
class Watchdog
{
public:
    explicit Watchdog(int ms)
    {
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, [] { qFatal("Retirement did not finish in time"); });
        timer.start(ms);
    }

private:
    QTimer timer;
};

} // namespace

class TestProjectRetire : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        settings::volume = 100;
        settings::muted = false;
        settings::pausePlaybackOnSeek = false;
        av = std::make_unique<AvManager>();
        project = std::make_unique<Project>();
        QObject::connect(project.get(), &Project::RetireTimelineRequested, av.get(),
                         &AvManager::RetireTimeline, Qt::DirectConnection);
        QObject::connect(project.get(), &Project::ParseSourceRequested, av.get(),
                         [this](TimelineItem* item) { av->ParseSource(item->GetTimeline()); });
    }

    void cleanup()
    {
        {
            Watchdog watchdog(30000);
            project.reset();
        }
        av->ShutdownAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        av.reset();
    }

    // Retiring while primary and playing with sound, a second output taking
    // over the clock and the sound.
    void retirePrimaryWhilePlaying()
    {
        for (int round = 0; round < kRounds; ++round) {
            TimelineItem* a = AddParsedSource("two_audio.mkv");
            TimelineItem* b = AddParsedSource("tone_48k_stereo.wav");
            QVERIFY(a && b);
            av->DecodeTimeline(a->GetTimeline(), 0);
            av->DecodeTimeline(b->GetTimeline(), 1);
            QCOMPARE(av->GetPrimaryTimeline(), a->GetTimeline());
            QTRY_VERIFY_WITH_TIMEOUT(a->GetTimeline()->IsAudioCachedAtPlaybackTime(), 10000);
            av->Play(true);
            const int64_t start = av->GetPlaybackTime();
            QTRY_VERIFY_WITH_TIMEOUT(av->GetPlaybackTime() > start + 100000 + round * 20000, 10000);

            QPointer<Timeline> gone(a->GetTimeline());
            {
                Watchdog watchdog(30000);
                project->DeleteItem(a);
            }
            QVERIFY(!gone);
            QCOMPARE(av->GetPrimaryTimeline(), b->GetTimeline());
            QVERIFY(!av->GetDecodingTimeline(0));
            QCOMPARE(av->GetDecodingTimeline(1), b->GetTimeline());
            // The second output plays on.
            const int64_t later = av->GetPlaybackTime();
            QTRY_VERIFY_WITH_TIMEOUT(av->GetPlaybackTime() != later, 10000);

            {
                Watchdog watchdog(30000);
                project->DeleteItem(b);
            }
            QVERIFY(!av->GetPrimaryTimeline());
            QCOMPARE(av->GetWorkerCount(), 1); // the audio output
        }
    }

    // Retiring while a parse of the timeline runs, and right after asking to
    // decode it.
    void retireDuringParseAndDecodeStart()
    {
        for (int round = 0; round < kRounds; ++round) {
            // An item not in the tree yet (as a parse batch holds it).
            TimelineItem* item = MakeSourceItemAt(testsupport::MediaPath("two_audio.mkv"));
            av->ParseSource(item->GetTimeline());
            if (round % 2)
                QTest::qWait(round); // somewhere inside the parse
            QPointer<Timeline> gone(item->GetTimeline());
            {
                Watchdog watchdog(30000);
                project->DeleteItem(item);
            }
            QVERIFY(!gone);
            QCOMPARE(av->GetWorkerCount(), 1);

            TimelineItem* decoded = AddParsedSource("two_audio.mkv");
            QVERIFY(decoded);
            av->DecodeTimeline(decoded->GetTimeline(), round % 4);
            av->Play(true);
            {
                Watchdog watchdog(30000);
                project->DeleteItem(decoded);
            }
            QCOMPARE(av->GetWorkerCount(), 1);
            QVERIFY(!av->GetPrimaryTimeline());
        }
    }

    // A decode request that waits for old workers while its timeline is
    // retired is dropped, and one arriving during a retirement waits its turn.
    void retireInsideDecodeWait()
    {
        TimelineItem* a = AddParsedSource("two_audio.mkv");
        TimelineItem* b = AddParsedSource("tone_48k_stereo.wav");
        QVERIFY(a && b);
        av->DecodeTimeline(a->GetTimeline(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(a->GetTimeline()->IsVideoCachedAtPlaybackTime(), 10000);

        // Moving a from output 1 to 0 waits for its old workers; a is retired
        // meanwhile, so it does not start decoding again.
        QTimer::singleShot(0, av.get(), [&] { av->RetireTimeline(a->GetTimeline()); });
        av->DecodeTimeline(a->GetTimeline(), 0);
        QCOMPARE(a->GetTimeline()->GetOutputId(), -1);
        QCOMPARE(av->GetWorkerCount(), 1);

        // A request for b arriving while a is retired runs after it.
        av->DecodeTimeline(a->GetTimeline(), 0);
        QTimer::singleShot(0, av.get(), [&] { av->DecodeTimeline(b->GetTimeline(), 2); });
        av->RetireTimeline(a->GetTimeline());
        QCOMPARE(a->GetTimeline()->GetOutputId(), -1);
        QCOMPARE(b->GetTimeline()->GetOutputId(), 2);
        QCOMPARE(av->GetPrimaryTimeline(), b->GetTimeline());
        project->DeleteItem(a);
        project->DeleteItem(b);
        QCOMPARE(av->GetWorkerCount(), 1);
    }

private:
    TimelineItem* AddParsedSource(const QString& name)
    {
        // The batch's wait has no time limit of its own.
        Watchdog watchdog(30000);
        return AddSource(*project, testsupport::MediaPath(name));
    }

    std::unique_ptr<AvManager> av;
    std::unique_ptr<Project> project;
};

QTEST_GUILESS_MAIN(TestProjectRetire)
#include "tst_projectretire.moc"
