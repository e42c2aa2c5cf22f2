// Source import and parse batches, replacement and relinking, with the
// engine's parser stood in for by hand-probed sources (reports delivered by
// the test, in the order it chooses).
#include "ProjectFixture.h"

#include "app/FileHelpers.h"
#include "app/ProjectValues.h"
#include "media/Source.h"
#include "timeline/Clip.h"
#include "timeline/FrameBookmark.h"
#include "timeline/RangeBookmark.h"

#include "TestSupport.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace fixture;

namespace {

// Each description gets just a path to a file made by `files`. Ids, names, parents and indexes
// keep their defaults, so a test sets what it needs afterwards and reads the ids that AddSources
// writes back into the same list.
QList<SourceDescription> Descriptions(MediaFiles& files, const QStringList& names)
{
    QList<SourceDescription> list;
    for (const QString& name : names) {
        SourceDescription d;
        d.path = files.Make(name);
        list.append(d);
    }
    return list;
}

// Runs `steps` from inside the next event pass (that is, inside a wait).
void Later(const std::function<void()>& steps)
{
    // A zero timer fires only once an event loop turns, so the steps must be queued before the
    // call that waits. They capture the test's locals by reference, which works because that call
    // does not return until they have run.
    QTimer::singleShot(0, steps);
}

} // namespace

// Each test slot builds its own Project, so the slots share no state. The HandParser answers the
// parse requests: at once by default, or only when the test calls Report if it was built with
// false.
class TestProjectSources : public QObject
{
    Q_OBJECT

private slots:
    // Reports arriving third, first, second: the first finishes at once, the
    // third waits for the second; two ProjectUpdated.
    void batchFinishesInListOrder()
    {
        MediaFiles files;
        Project project;
        HandParser parser(&project, false);
        QSignalSpy updated(&project, &Project::ProjectUpdated);
        QList<SourceDescription> list = Descriptions(files, {"first.mov", "second.mov", "third.mov"});
        QList<int> updatesAfter;
        QList<bool> thirdFiledAfter;
        // Queued before AddSources, since that call blocks until every item in the batch is
        // reported.
        Later([&] {
            QCOMPARE(parser.requested.size(), 3); // all requested at once
            // The third item's report changes nothing yet (0 updates). The first then finishes
            // alone (1), and the second releases itself and the waiting third together, giving one
            // more signal (2) rather than two.
            for (int i : {2, 0, 1}) {
                parser.Report(parser.requested[i]);
                updatesAfter.append(int(updated.count()));
                thirdFiledAfter.append(project.FindSourceItem(list[2].id) != nullptr);
            }
        });
        project.AddSources(list);
        QCOMPARE(updatesAfter, (QList<int>{0, 1, 2}));
        QCOMPARE(thirdFiledAfter, (QList<bool>{false, false, true}));
        QStringList names;
        for (const ProjectItem* child : project.GetSourcesFolder()->GetChildren())
            names << child->GetName();
        // Children follow the list, although the reports came in the order third, first, second.
        QCOMPARE(names, (QStringList{"first.mov", "second.mov", "third.mov"}));
        for (const SourceDescription& d : list) {
            TimelineItem* item = project.FindSourceItem(d.id);
            QVERIFY(item);
            QCOMPARE(item->GetSource()->GetId(), d.id);
        }
        QVERIFY(!project.HasParseWork());
    }

    // Three descriptions cover the fallbacks: one asks for a folder that does not take sources,
    // one brings its own id and name, and one has no path and gets no item and no id.
    void fallbackIdsAndRedo()
    {
        MediaFiles files;
        Project project;
        HandParser parser(&project);
        project.AddTimeline("x", QUuid(), false);
        QList<SourceDescription> list = Descriptions(files, {"a.mov", "b.mov"});
        // A source asked into the timelines folder lands in the sources folder instead, and its
        // index of 5 comes back as -1.
        list[0].parentId = project.GetTimelinesFolder()->GetId();
        list[0].index = 5;
        list[1].id = QUuid::createUuid();
        const QUuid given = list[1].id;
        list[1].name = QStringLiteral("Plate");
        list.append(SourceDescription()); // empty path: nothing
        project.AddSources(list);
        QVERIFY(!list[0].id.isNull());
        QCOMPARE(list[0].index, -1);
        QCOMPARE(list[1].id, given);
        QVERIFY(list[2].id.isNull());
        TimelineItem* a = project.FindSourceItem(list[0].id);
        QCOMPARE(a->GetParentId(), project.GetSourcesFolder()->GetId());
        QCOMPARE(project.FindSourceItem(given)->GetName(), QStringLiteral("Plate"));
        QCOMPARE(project.GetSourceItems().size(), 2);

        // Undo (remove by the written-back ids) and redo under the same ids.
        for (const SourceDescription& d : std::as_const(list)) {
            // Looked up before the removal, because RemoveSourceItem makes the id unfindable while
            // DeleteItem still needs the pointer. The entry without a path passes through here
            // too, with its null id.
            TimelineItem* item = project.FindSourceItem(d.id);
            project.RemoveSourceItem(d.id);
            project.DeleteItem(item);
        }
        QVERIFY(project.GetSourceItems().isEmpty());
        // The ids written by the first call now count as given ones, so the redo recreates both
        // items under them and anything that stored an id still finds its item.
        project.AddSources(list);
        QVERIFY(project.FindSourceItem(list[0].id));
        QVERIFY(project.FindSourceItem(given));
    }

    void savedSettingsOnlyWithAPlaybackFrame_data()
    {
        QTest::addColumn<int>("playbackFrame");
        QTest::newRow("-1: none") << -1;
        QTest::newRow("5: restored") << 5;
    }

    // The playback frame decides for the whole group: below zero, the cut, delay, offset, pan and
    // zoom, hold and range settings are all dropped and the new item keeps its defaults. Every
    // value set here differs from its default, so the two cases can be told apart.
    void savedSettingsOnlyWithAPlaybackFrame()
    {
        QFETCH(int, playbackFrame);
        MediaFiles files;
        Project project;
        HandParser parser(&project);
        parser.frames = 48;
        QList<SourceDescription> list = Descriptions(files, {"a.mov"});
        SourceDescription& d = list[0];
        d.playbackFrame = playbackFrame;
        d.cutInFrame = 2;
        d.cutOutFrame = 30;
        d.audioDelay = 40000;
        d.tcOffsetOverride = 100;
        d.tcOffsetOverrideEnabled = true;
        d.panX = 0.5;
        d.zoom = 2.0f;
        d.panZoomEnabled = true;
        d.holdAnnotations = true;
        d.rangeBookmarks = {{3, 6}, {10, 12}};
        project.AddSources(list);
        TimelineItem* item = project.FindSourceItem(d.id);
        QVERIFY(item);
        Timeline* t = item->GetTimeline();
        const bool restored = playbackFrame >= 0;
        QCOMPARE(t->GetPlaybackFrame(), restored ? 5 : 0);
        QCOMPARE(item->GetSource()->GetCutInFrame(), restored ? 2 : 0);
        QCOMPARE(item->GetSource()->GetAudioDelay(), restored ? 40000 : 0);
        QCOMPARE(t->IsTimeControlFrameOffsetOverrideEnabled(), restored);
        QCOMPARE(t->IsPanZoomEnabled(), restored);
        QCOMPARE(t->GetZoomFactor(), restored ? 2.0f : 1.0f);
        QCOMPARE(t->IsHoldAnnotationsEnabled(), restored);
        QCOMPARE(t->GetRangeBookmarks().size(), restored ? 2 : 0);
    }

    void pendingBookmarksGoToTheNewItem()
    {
        MediaFiles files;
        Project project;
        HandParser parser(&project);
        QList<SourceDescription> list = Descriptions(files, {"a.mov"});
        // The id is fixed up front because the pending bookmarks are filed under it before any
        // item exists.
        list[0].id = QUuid::createUuid();
        auto* background = new FrameBookmark;
        background->note = QStringLiteral("bg");
        auto* onFrame = new FrameBookmark(4);
        onFrame->note = QStringLiteral("four");
        // The entry with -1 becomes the background annotation of the item's timeline, and the one
        // with 0 goes to its source clip. The checks compare pointers, so the very same objects
        // must be handed over, not copies.
        project.AddPendingFrameBookmarks(list[0].id, {-1, {background}});
        project.AddPendingFrameBookmarks(list[0].id, {0, {onFrame}});
        project.AddSources(list);
        TimelineItem* item = project.FindSourceItem(list[0].id);
        QCOMPARE(item->GetTimeline()->GetBackgroundAnnotation(), background);
        QCOMPARE(item->GetSourceClip()->GetFrameBookmarks(), QList<FrameBookmark*>{onFrame});
    }

    // A batch started inside the wait queues behind the active one; the outer
    // wait waits for it too, and the input is blocked once.
    void batchStartedInsideTheWait()
    {
        MediaFiles files;
        Project project;
        HandParser parser(&project, false);
        QSignalSpy active(&project, &Project::ParseSourceActiveStateChanged);
        QList<SourceDescription> outer = Descriptions(files, {"a.mov"});
        QList<SourceDescription> inner = Descriptions(files, {"b.mov"});
        int requestsBeforeInnerBatch = -1;
        // This step runs inside the outer wait, and its AddSources starts a second wait within it.
        // The inner step therefore has to be queued first, or nothing would report the files and
        // neither wait would end.
        Later([&] {
            Later([&] {
                requestsBeforeInnerBatch = int(parser.requested.size());
                parser.Report(parser.requested[0]);
                // Left to another event pass because b.mov is requested only after the first batch
                // has finished; until then the last request is still a.mov.
                Later([&] { parser.Report(parser.requested.last()); });
            });
            project.AddSources(inner);
        });
        project.AddSources(outer);
        QCOMPARE(requestsBeforeInnerBatch, 1); // queued, not started
        QCOMPARE(parser.requested.size(), 2);
        QVERIFY(project.FindSourceItem(outer[0].id));
        QVERIFY(project.FindSourceItem(inner[0].id));
        // Two batches but one pair of signals: true when the first starts and false when the
        // queued one is done, with no unblocking in between.
        QCOMPARE(active.count(), 2);
        QCOMPARE(active[0].first().toBool(), true);
        QCOMPARE(active[1].first().toBool(), false);
    }

    void emptyListAndNoParser()
    {
        Project project;
        QSignalSpy active(&project, &Project::ParseSourceActiveStateChanged);
        QList<SourceDescription> none;
        project.AddSources(none);
        // Even an empty list goes through one full on and off pair, so listeners see a balanced
        // change.
        QCOMPARE(active.count(), 2);

        // Nobody to parse: the batch still ends (unparsed), logged.
        MediaFiles files;
        testsupport::LogCapture log;
        QList<SourceDescription> list = Descriptions(files, {"a.mov"});
        // No HandParser is made in this test, so nothing will ever report the file. That the call
        // returns at all shows that it does not wait for a report that cannot come.
        project.AddSources(list);
        QVERIFY(project.FindSourceItem(list[0].id));
        QVERIFY(log.HasErrorContaining("No parser is connected"));
    }

    // A reload keeps the item's id, place, name and settings, and moves the
    // clips of timelines using it over with their bookmarks.
    void replacementKeepsPlaceAndSettings()
    {
        MediaFiles files;
        Project project;
        HandParser parser(&project);
        parser.frames = 48;
        FolderItem* folder = project.AddFolder("F", QUuid(), false);
        TimelineItem* before = AddSource(project, files.Make("before.mov"), folder->GetId());
        TimelineItem* item = AddSource(project, files.Make("a.mov"), folder->GetId(), "Named");
        const QUuid id = item->GetId();
        Source* oldSource = item->GetSource();
        oldSource->SetCutInFrame(3);
        oldSource->SetCutOutFrame(20);
        oldSource->SetAudioDelay(-5000);
        item->GetTimeline()->SetPanZoom(true, 0.25, -0.5, 3.0f);
        item->GetTimeline()->SetHoldAnnotationsEnabled(true);
        item->GetTimeline()->AddRangeBookmark(4, 8);
        item->GetTimeline()->AddFrameBookmark(6);
        TimelineItem* edit = project.AddTimeline("Edit", QUuid(), false);
        edit->GetTimeline()->InsertClip(new Clip(before->GetSourceClip()), -1);
        edit->GetTimeline()->InsertClip(new Clip(item->GetSourceClip()), -1);
        // The bookmark frame is counted on the timeline, so the clip's start is added to reach its
        // frame 2. That puts the bookmark on the second clip, the one whose source is about to be
        // replaced.
        edit->GetTimeline()->AddFrameBookmark(edit->GetTimeline()->GetClip(1)->GetStartFrame() + 2);
        const QList<FrameBookmark*> clipBookmarks = edit->GetTimeline()->GetClip(1)->GetFrameBookmarks();
        QCOMPARE(clipBookmarks.size(), 1);

        QSignalSpy pause(&project, &Project::PausePlaybackRequested);
        project.ReloadSource(item);
        QCOMPARE(pause.count(), 1);
        // The reload builds a new item under the old id, so from here `item` and `oldSource` serve
        // only as addresses to compare with. Code that keeps an item across a reload has to look
        // it up again by id.
        TimelineItem* rebuilt = project.FindSourceItem(id);
        QVERIFY(rebuilt && rebuilt != item);
        QCOMPARE(rebuilt->GetName(), QStringLiteral("Named"));
        QCOMPARE(rebuilt->GetParentId(), folder->GetId());
        QCOMPARE(folder->IndexOf(rebuilt), 1);
        Source* source = rebuilt->GetSource();
        QVERIFY(source != oldSource);
        QCOMPARE(source->GetCutInFrame(), 3);
        QCOMPARE(source->GetCutOutFrame(), 20);
        QCOMPARE(source->GetAudioDelay(), -5000);
        QCOMPARE(rebuilt->GetTimeline()->GetZoomFactor(), 3.0f);
        QVERIFY(rebuilt->GetTimeline()->IsHoldAnnotationsEnabled());
        QVERIFY(rebuilt->GetTimeline()->HasRangeBookmark(4, 8));
        QVERIFY(rebuilt->GetTimeline()->GetFrameBookmark(6));
        QCOMPARE(edit->GetTimeline()->GetClip(1)->GetSource(), source);
        // The bookmark list must hold the same pointers as before: the clip's bookmarks are
        // carried over, not recreated. The first clip uses another source and must stay as it was.
        QCOMPARE(edit->GetTimeline()->GetClip(1)->GetFrameBookmarks(), clipBookmarks);
        QCOMPARE(edit->GetTimeline()->GetClip(0)->GetSource(), before->GetSource());
    }

    // The new item fails (its source is gone before it finishes): the old
    // item stays in place, registered, with its source intact.
    void failedReplacementKeepsTheOldItem()
    {
        MediaFiles files;
        Project project;
        HandParser parser(&project);
        TimelineItem* item = AddSource(project, files.Make("a.mov"));
        const QUuid id = item->GetId();
        const int frames = item->GetSource()->GetFrameCount();
        // Switched off only now, because AddSource above needs its report at once while the reload
        // has to wait long enough for the step below to break the new item.
        parser.immediate = false;
        testsupport::LogCapture log;
        Later([&] {
            TimelineItem* fresh = parser.requested.last();
            delete fresh->GetSource(); // the test seam: no Source any more
            // The signal is raised by hand on an item that has lost its Source. The batch has to
            // notice this when the item finishes, log it and keep the old item.
            emit fresh->SourceParsed(fresh->GetId());
        });
        project.ReloadSource(item);
        QVERIFY(log.HasErrorContaining("Failed to create source object from file"));
        QCOMPARE(project.FindSourceItem(id), item);
        QCOMPARE(project.GetSourcesFolder()->GetChildren(), QList<ProjectItem*>{item});
        QVERIFY(item->GetSource()->IsParsed());
        QCOMPARE(item->GetSource()->GetFrameCount(), frames);
        // One watched file means that the failed item left no entry behind and the old item did
        // not lose its own.
        QCOMPARE(project.GetWatchedFiles().size(), 1);
    }

    // A replacement asked for during another one runs after it.
    void replacementsRunInTurn()
    {
        MediaFiles files;
        Project project;
        HandParser parser(&project);
        TimelineItem* a = AddSource(project, files.Make("a.mov"));
        TimelineItem* b = AddSource(project, files.Make("b.mov"));
        // The ids are kept because each replacement swaps the item behind them.
        const QUuid aId = a->GetId(), bId = b->GetId();
        QList<QUuid> finishedOrder;
        // Connected after both AddSource calls, so just the requests of the replacements are
        // recorded. The request for a.mov asks for b.mov in the middle of the first replacement;
        // the id check keeps the second request from asking again.
        connect(&project, &Project::ParseSourceRequested, this, [&](TimelineItem* item) {
            finishedOrder.append(item->GetId());
            if (item->GetId() == aId)
                project.ReplaceSource(project.FindSourceItem(bId), {b->GetSource()->GetPath()});
        });
        project.ReloadSource(a);
        QCOMPARE(finishedOrder, (QList<QUuid>{aId, bId}));
        QVERIFY(project.FindSourceItem(aId) != a);
        QVERIFY(project.FindSourceItem(bId) != b);
        // Not media: nothing happens.
        project.ReplaceSource(project.FindSourceItem(aId), {files.Make("notes.txt")});
        QCOMPARE(finishedOrder.size(), 2);
    }

    // A new source root finds missing files again by their relative paths.
    void relink()
    {
        QTemporaryDir oldRoot, newRoot;
        // An empty file is enough, since the hand parser stands in for real decoding and only the
        // file's presence matters here.
        QFile(newRoot.filePath("shot.mov")).open(QIODevice::WriteOnly);
        Project project;
        HandParser parser(&project);
        project.SetSourceRootDirPath(oldRoot.path(), false);
        QList<SourceDescription> list(1);
        list[0].path = oldRoot.filePath("shot.mov"); // missing
        list[0].relativePath = QStringLiteral("shot.mov");
        project.AddSources(list);
        TimelineItem* item = project.FindSourceItem(list[0].id);
        // The file does not exist under the old root, yet the source still gets an item, marked
        // with error 1. That item keeps the id and relative path which the relink works from.
        QCOMPARE(item->GetSource()->GetError(), 1);

        // The relative path shot.mov is tried under the new root, where the file exists. The item
        // is then rebuilt under its old id, as in a replacement, and its error goes from 1 to 0.
        project.SetSourceRootDirPath(newRoot.path(), true);
        TimelineItem* relinked = project.FindSourceItem(list[0].id);
        QVERIFY(relinked && relinked != item);
        QCOMPARE(relinked->GetSource()->GetError(), 0);
        // Both sides go through QFileInfo so that a different spelling of the same absolute path
        // does not fail the comparison.
        QCOMPARE(QFileInfo(relinked->GetSource()->GetPath()).absoluteFilePath(),
                 QFileInfo(newRoot.filePath("shot.mov")).absoluteFilePath());
    }
};

// A core application without a GUI is enough, and it supplies the event dispatching that the zero
// timers depend on.
QTEST_GUILESS_MAIN(TestProjectSources)
#include "tst_projectsources.moc"
