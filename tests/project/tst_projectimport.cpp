// lmv-test-needs: audio media
// Importing, replacing and reloading sources through a real engine: a batch
// parsed on the engine's workers, a source replaced while a timeline using it
// decodes in a viewer output, and a movie rewritten on disk.
#include "ProjectFixture.h"

#include "engine/AvManager.h"
#include "media/Source.h"
#include "timeline/Clip.h"
#include "timeline/FrameBookmark.h"

#include "TestSupport.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace fixture;

namespace {

// Fails the run when a blocking call does not come back.
class Watchdog
{
public:
    // The timer fires from the event loop of the thread that made it, so the guarded call has to
    // process events while it waits. If it fires, qFatal aborts the whole run rather than failing
    // one test.
    explicit Watchdog(int ms)
    {
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, [] { qFatal("A blocking call did not return in time"); });
        timer.start(ms);
    }

private:
    // Destroying the timer stops it, so the guard lasts exactly as long as the enclosing scope.
    QTimer timer;
};

// Counts lines, not occurrences: a line that holds the text twice adds one. The match is
// case-sensitive.
int CountContaining(const QStringList& lines, const QString& text)
{
    return int(std::count_if(lines.begin(), lines.end(),
                             [&](const QString& l) { return l.contains(text); }));
}

} // namespace

// Every test gets a fresh engine and project from init, joined by signals alone. The project asks
// for parsing, retiring, pausing and reopening; the engine answers and sends back pictures, which
// are collected per output.
class TestProjectImport : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        av = std::make_unique<AvManager>();
        project = std::make_unique<Project>();
        // What the project manager connects.
        connect(project.get(), &Project::ParseSourceRequested, av.get(),
                [this](TimelineItem* item) { av->ParseSource(item->GetTimeline()); });
        // A direct connection runs RetireTimeline inside the emit, so the engine has let go of the
        // timeline before the project's next statement. A queued call would come after the source
        // had been cleared.
        connect(project.get(), &Project::RetireTimelineRequested, av.get(),
                &AvManager::RetireTimeline, Qt::DirectConnection);
        connect(project.get(), &Project::PausePlaybackRequested, av.get(), [this] { av->Pause(); });
        // The timeline is looked up by id at the moment of reopening, since a reload puts a new
        // item under the same id. If nothing has that id any more, decoding in the output is ended
        // instead.
        connect(project.get(), &Project::OpenInViewerReplaceRequested, av.get(),
                [this](const QUuid& id, int output) {
                    av->Pause();
                    if (TimelineItem* item = project->FindTimelineItem(id, true))
                        av->DecodeTimeline(item->GetTimeline(), output);
                    else
                        av->EndDecodingTask(output, true);
                });
        // With the test object as context, pictures are appended in the test's own thread even if
        // a worker emits them. Null pictures are dropped, so a non-empty list means that a real
        // picture arrived.
        connect(av.get(), &AvManager::VideoFrameChanged, this,
                [this](int output, VideoFramePtr picture) {
                    if (picture)
                        pictures[output].append(picture);
                });
    }

    // The project goes first, while the engine that its signals reach still exists. The engine is
    // then shut down, and objects waiting on deleteLater are deleted at once, since no event loop
    // is sure to run before the engine itself goes.
    void cleanup()
    {
        {
            Watchdog watchdog(30000);
            project.reset();
        }
        av->ShutdownAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        av.reset();
        pictures.clear();
    }

    // One batch on the engine's parse workers, finished in list order.
    void batchThroughTheEngine()
    {
        const QStringList names{"h264_gop24.mp4", "two_audio.mkv", "tone_48k_stereo.wav",
                                "seq/img.####.png 1-24", "prores10.mov", "h264_23976.mkv"};
        QList<SourceDescription> list;
        for (const QString& name : names) {
            SourceDescription d;
            d.path = testsupport::MediaDir() + "/" + name;
            list.append(d);
        }
        QSignalSpy updated(project.get(), &Project::ProjectUpdated);
        {
            Watchdog watchdog(60000);
            project->AddSources(list);
        }
        QVERIFY(updated.count() >= 1);
        const QList<ProjectItem*> children = project->GetSourcesFolder()->GetChildren();
        QCOMPARE(children.size(), names.size());
        for (int i = 0; i < names.size(); ++i) {
            TimelineItem* item = project->FindSourceItem(list[i].id);
            QVERIFY(item);
            // The item found by id must also be the child at position i. Workers may finish in a
            // different order, but the folder has to follow the list.
            QCOMPARE(children[i], item);
            // The source-wide flag is set just after the report goes out.
            QTRY_VERIFY2_WITH_TIMEOUT(item->GetSource()->IsParsed(), qPrintable(names[i]), 5000);
            QVERIFY(!item->HasError());
            QVERIFY(item->GetSource()->GetDuration() > 0);
        }
    }

    // A source used by two timelines, one of them decoding in output 1, is
    // reloaded: the clips land at the same indexes with their bookmarks, time
    // and range come back, output 1 shows the timeline again, and no worker
    // reads the cleared source (run under AddressSanitizer).
    void replacementUnderDecoding()
    {
        // This second source is the control: its clips must come through the reload still pointing
        // to the same source.
        TimelineItem* other = AddSource(*project, testsupport::MediaPath("h264_23976.mkv"));
        TimelineItem* source = AddSource(*project, testsupport::MediaPath("h264_gop24.mp4"));
        QVERIFY(other && source);
        const QUuid sourceId = source->GetId();
        TimelineItem* shown = project->AddTimeline("Shown", QUuid(), false);
        TimelineItem* hidden = project->AddTimeline("Hidden", QUuid(), false);
        // Both timelines get the clips other, source, other, source. The reload therefore has to
        // replace indexes 1 and 3 and leave 0 and 2 alone.
        for (TimelineItem* t : {shown, hidden}) {
            t->GetTimeline()->InsertClip(new Clip(other->GetSourceClip()), -1);
            t->GetTimeline()->InsertClip(new Clip(source->GetSourceClip()), -1);
            t->GetTimeline()->InsertClip(new Clip(other->GetSourceClip()), -1);
            t->GetTimeline()->InsertClip(new Clip(source->GetSourceClip()), -1);
        }
        Timeline* timeline = shown->GetTimeline();
        const int clip1Start = timeline->GetClip(1)->GetStartFrame();
        // The bookmark sits five frames into clip 1, a clip of the source about to be reloaded, so
        // it is lost if the clip is rebuilt without it.
        timeline->AddFrameBookmark(clip1Start + 5);
        FrameBookmark* bookmark = timeline->GetFrameBookmark(clip1Start + 5);
        QVERIFY(bookmark);
        timeline->SetPlaybackRange(clip1Start, clip1Start + 40);
        hidden->GetTimeline()->SetPlaybackRange(10, 90);
        hidden->GetTimeline()->SetPlaybackFrame(33);

        av->DecodeTimeline(timeline, 1);
        // Ten frames into clip 1 makes the engine read the very source that is reloaded below,
        // instead of the control source at the start.
        av->SetPlaybackTime(timeline->FrameToTime(clip1Start + 10));
        QTRY_VERIFY_WITH_TIMEOUT(!pictures[1].isEmpty(), 10000);
        av->Play(true);
        QTest::qWait(100);
        // Taken after 100 ms of playback, this is the time that the reload has to bring back
        // exactly.
        const int64_t shownTime = timeline->GetPlaybackTime();

        // The engine lets go of every timeline reaching the old source before
        // it is cleared, that is before the hand-over reopens the outputs.
        QStringList events;
        QObject watching; // the connections end with this test
        // Three timelines reach the old source: the two edits and the source item's own. Retiring
        // any other timeline is not recorded.
        const QList<Timeline*> reaching{timeline, hidden->GetTimeline(), source->GetTimeline()};
        connect(project.get(), &Project::RetireTimelineRequested, &watching, [&](Timeline* t) {
            if (reaching.contains(t))
                events << "retire";
        });
        connect(project.get(), &Project::OpenInViewerReplaceRequested, &watching,
                [&](const QUuid&, int output) { events << QStringLiteral("open %1").arg(output); });
        {
            Watchdog watchdog(60000);
            // Emptied here so that the wait for a picture further down is met by one delivered
            // after this point, not by one from before the reload.
            pictures.clear();
            project->ReloadSource(source);
        }
        // The first four events are fixed: three retires, then output 1 opened. An open before the
        // third retire would mean that decoding resumed while the engine still held a timeline of
        // the old source.
        QCOMPARE(events.mid(0, 4), (QStringList{"retire", "retire", "retire", "open 1"}));
        TimelineItem* rebuilt = project->FindSourceItem(sourceId);
        // The id must lead to a new object. The old pointer is compared but not followed.
        QVERIFY(rebuilt && rebuilt != source);
        for (TimelineItem* t : {shown, hidden}) {
            QCOMPARE(t->GetTimeline()->GetClipCount(), 4);
            QCOMPARE(t->GetTimeline()->GetClip(1)->GetSource(), rebuilt->GetSource());
            QCOMPARE(t->GetTimeline()->GetClip(3)->GetSource(), rebuilt->GetSource());
            QCOMPARE(t->GetTimeline()->GetClip(0)->GetSource(), other->GetSource());
        }
        // Pointers are compared, so the very same bookmark object has to be carried over; an equal
        // copy would fail.
        QCOMPARE(timeline->GetFrameBookmark(clip1Start + 5), bookmark);
        QCOMPARE(timeline->GetPlaybackRangeStartFrame(), clip1Start);
        QCOMPARE(timeline->GetPlaybackRangeEndFrame(), clip1Start + 40);
        QCOMPARE(timeline->GetPlaybackTime(), shownTime);
        QCOMPARE(hidden->GetTimeline()->GetPlaybackRangeStartFrame(), 10);
        QCOMPARE(hidden->GetTimeline()->GetPlaybackFrame(), 33);
        QCOMPARE(timeline->GetOutputId(), 1);
        QCOMPARE(av->GetDecodingTimeline(1), timeline);
        // Reopening the output pauses the engine first, so the playback started above must have
        // ended.
        QVERIFY(!av->IsPlaying());
        QTRY_VERIFY_WITH_TIMEOUT(!pictures[1].isEmpty(), 10000);
        // Playing again after the reload gives decoding another 200 ms in which a leftover use of
        // the old source would show.
        av->Play(true);
        QTest::qWait(200);
    }

    // A movie rewritten on disk in bursts reloads once, when it has been
    // quiet for a while, and its item keeps id, place, name and settings; a
    // file cut to 0 bytes waits.
    void reloadOnFileChange()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("plate.mp4");
        QVERIFY(QFile::copy(testsupport::MediaPath("two_audio.mkv"), path));
        // QFile::copy also copies permissions, so a read-only media file would give a copy that
        // can't be truncated and rewritten below.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        FolderItem* folder = project->AddFolder("F", QUuid(), false);
        // This item takes index 0 of the folder and puts Plate at index 1, so a rebuilt item
        // placed at the front would be noticed.
        TimelineItem* before = AddSource(*project, testsupport::MediaPath("tone_48k_stereo.wav"),
                                         folder->GetId());
        TimelineItem* item = AddSource(*project, path, folder->GetId(), "Plate");
        QVERIFY(before && item);
        const QUuid id = item->GetId();
        // The values from here to the hold flag are the settings checked again on the rebuilt
        // item.
        item->GetSource()->SetCutInFrame(2);
        item->GetSource()->SetCutOutFrame(30);
        item->GetSource()->SetAudioStreamIndex(1);
        item->GetSource()->SetAudioDelay(20000);
        item->GetTimeline()->SetPanZoom(true, 0.1, 0.2, 1.5f);
        item->GetTimeline()->SetHoldAnnotationsEnabled(true);
        // One watched file for the wav and one for the copied movie.
        QCOMPARE(project->GetWatchedFiles().size(), 2);

        testsupport::LogCapture log;
        // Reloads are counted through the log, so this text has to match the message that the
        // project writes for each reload.
        const auto reloads = [&] { return CountContaining(log.infos, "Reloading Source"); };

        // Cut to 0 bytes: watched again, not reloaded.
        QFile(path).resize(0);
        // Three quiet periods leave ample time for a reload to start if the empty file were to
        // trigger one.
        QTest::qWait(Project::reloadQuietMs * 3);
        QCOMPARE(reloads(), 0);
        QVERIFY(project->GetWatchedFiles().contains(QFileInfo(path).absoluteFilePath()));
        QCOMPARE(project->FindSourceItem(id), item);

        // Rewritten in bursts, each shorter apart than the quiet time.
        QFile source(testsupport::MediaPath("two_audio.mkv"));
        QVERIFY(source.open(QIODevice::ReadOnly));
        const QByteArray bytes = source.readAll();
        QFile target(path);
        QVERIFY(target.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Adding 1 keeps the number of bursts at five or fewer. For example, 1003 bytes give
        // chunks of 201: four full ones make 804 and the fifth holds the last 199.
        const qsizetype chunk = bytes.size() / 5 + 1;
        for (qsizetype at = 0; at < bytes.size(); at += chunk) {
            target.write(bytes.mid(at, chunk));
            // Without the flush the bytes could stay in QFile's buffer, and the change on disk
            // would not be spread over the bursts.
            target.flush();
            // The wait runs the event loop, so changes are noticed between bursts. At a quarter of
            // the quiet time, the next burst comes before a reload is due.
            QTest::qWait(Project::reloadQuietMs / 4);
        }
        target.close();
        {
            Watchdog watchdog(30000);
            // Both conditions are needed, because the log line alone does not prove that the item
            // has been replaced yet.
            QTRY_VERIFY_WITH_TIMEOUT(reloads() == 1 && project->FindSourceItem(id) != item, 10000);
        }
        // A second reload caused by a late notice of the same writing would fall within these
        // three quiet periods.
        QTest::qWait(Project::reloadQuietMs * 3);
        QCOMPARE(reloads(), 1);

        TimelineItem* rebuilt = project->FindSourceItem(id);
        QVERIFY(rebuilt);
        QCOMPARE(rebuilt->GetName(), QStringLiteral("Plate"));
        QCOMPARE(rebuilt->GetParentId(), folder->GetId());
        QCOMPARE(folder->IndexOf(rebuilt), 1);
        QTRY_VERIFY_WITH_TIMEOUT(rebuilt->GetSource()->IsParsed(), 5000);
        QCOMPARE(rebuilt->GetSource()->GetCutInFrame(), 2);
        QCOMPARE(rebuilt->GetSource()->GetCutOutFrame(), 30);
        QCOMPARE(rebuilt->GetSource()->GetAudioStreamIndex(), 1);
        QCOMPARE(rebuilt->GetSource()->GetAudioDelay(), 20000);
        QCOMPARE(rebuilt->GetTimeline()->GetPanInterpolation(), QPointF(0.1, 0.2));
        QCOMPARE(rebuilt->GetTimeline()->GetZoomFactor(), 1.5f);
        QVERIFY(rebuilt->GetTimeline()->IsHoldAnnotationsEnabled());
        QVERIFY(project->GetWatchedFiles().contains(QFileInfo(path).absoluteFilePath()));
    }

private:
    // Declared before the project, so that plain destruction also drops the project before the
    // engine.
    std::unique_ptr<AvManager> av;
    std::unique_ptr<Project> project;
    // Non-null pictures by output id, in order of arrival.
    QMap<int, QList<VideoFramePtr>> pictures;
};

QTEST_GUILESS_MAIN(TestProjectImport)
#include "tst_projectimport.moc"
