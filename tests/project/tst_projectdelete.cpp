/*
 * Checks that a project asks for a timeline to be retired before it deletes it, and asks once. A
 * recorder logs each request in order and notes each watched timeline's destruction, so a request
 * that comes after the deletion is counted as late. The recorder has to be connected, and the
 * timelines watched, before anything is deleted. The cases delete a folder tree, a source other
 * timelines reach, an item nobody listens for, a whole project, and finally chains of 100,000
 * nested folders.
 */
#include "ProjectFixture.h"

#include "media/Source.h"
#include "timeline/Clip.h"

#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

using namespace fixture;

// Records each timeline the project asks to retire; a request for a timeline
// already deleted counts as late (the project must ask before deleting).
class RetireRecorder : public QObject
{
public:
    // The direct connection runs the lambda inside the emit, so the check against the deleted set
    // happens at the moment of the request. A queued one would run later and could count timely
    // requests as late.
    explicit RetireRecorder(Project* project)
    {
        connect(project, &Project::RetireTimelineRequested, this,
                [this](Timeline* t) {
                    retired.append(t);
                    // The pointer is only compared as an address and never followed, so a timeline
                    // already gone does no harm here.
                    if (deleted.contains(t))
                        ++late;
                },
                Qt::DirectConnection);
    }
    // Call this while the items still exist, since it reads their timelines.
    void Watch(const QList<TimelineItem*>& items)
    {
        for (TimelineItem* item : items) {
            Timeline* t = item->GetTimeline();
            // By the time destroyed is sent only the QObject part is left, so the lambda keeps the
            // bare address. Using the recorder as context drops the connection if the recorder
            // goes first.
            connect(t, &QObject::destroyed, this, [this, t] { deleted.insert(t); });
        }
    }
    QList<Timeline*> retired;
    QSet<Timeline*> deleted;
    int late = 0;
};

class TestProjectDelete : public QObject
{
    Q_OBJECT

private slots:
    // F holds T1 and the folder G, and G holds T2 and the source; T3 lies outside and must
    // survive.
    void deleteFolderRetiresEveryTimelineBelow()
    {
        MediaFiles files;
        Project project;
        HandParser parser(&project);
        RetireRecorder recorder(&project);
        FolderItem* folder = project.AddFolder("F", QUuid(), false);
        FolderItem* inner = project.AddFolder("G", folder->GetId(), false);
        TimelineItem* t1 = project.AddTimeline("T1", folder->GetId(), false);
        TimelineItem* t2 = project.AddTimeline("T2", inner->GetId(), false);
        TimelineItem* outside = project.AddTimeline("T3", QUuid(), false);
        TimelineItem* source = AddSource(project, files.Make("s.mov"), inner->GetId());
        // The comparison with this list is ordered: T1, directly in F, is retired before T2 and
        // the source one level down in G.
        const QList<Timeline*> expected{t1->GetTimeline(), t2->GetTimeline(), source->GetTimeline()};
        recorder.Watch({t1, t2, source});
        // Read now, because the items are gone when the ids are looked up.
        const QUuid t1Id = t1->GetId(), sourceId = source->GetId();

        // The guard turns null only when the folder is really destroyed. No event loop runs in
        // between, so a deletion put off until later would fail the check.
        QPointer<FolderItem> guard(folder);
        project.DeleteItem(folder);
        QVERIFY(!guard);
        QCOMPARE(recorder.retired, expected);
        QCOMPARE(recorder.late, 0);
        QCOMPARE(recorder.deleted.size(), 3);
        QVERIFY(!project.FindTimelineItem(t1Id, true));
        QVERIFY(!project.FindTimelineItem(sourceId, true));
        // Deleting a folder must also unregister the sources inside it, which ends the watch on
        // their files.
        QVERIFY(project.GetWatchedFiles().isEmpty());
        QCOMPARE(project.FindTimelineItem(outside->GetId(), false), outside);
        // T3 was added with a null parent id and still exists, so it is not a direct child of the
        // project folder.
        QCOMPARE(ChildCount(project.GetProjectFolder()), 0);

        // Base folders are not deleted.
        project.DeleteItem(project.GetProjectFolder());
        QVERIFY(project.GetProjectFolder());
    }

    // A source item goes only after every timeline reaching its Source is
    // retired: by its clips, by its audio override, or by decode copies made
    // before the clips went away.
    void deleteSourceRetiresTimelinesReachingIt()
    {
        MediaFiles files;
        Project project;
        HandParser parser(&project);
        RetireRecorder recorder(&project);
        TimelineItem* source = AddSource(project, files.Make("s.mov"));
        TimelineItem* unrelated = AddSource(project, files.Make("u.mov"));
        TimelineItem* usesClip = project.AddTimeline("clip", QUuid(), false);
        usesClip->GetTimeline()->InsertClip(new Clip(source->GetSourceClip()), -1);
        TimelineItem* overrideUser = project.AddTimeline("override", QUuid(), false);
        // This timeline's clip uses the other source, so the audio override is its only tie to the
        // one being deleted.
        overrideUser->GetTimeline()->InsertClip(new Clip(unrelated->GetSourceClip()), -1);
        overrideUser->GetTimeline()->SetAudioOverrideTimelineId(source->GetId());
        overrideUser->GetTimeline()->SetAudioOverrideTimeline(source->GetTimeline());
        TimelineItem* staleCopy = project.AddTimeline("stale", QUuid(), false);
        staleCopy->GetTimeline()->InsertClip(new Clip(source->GetSourceClip()), -1);
        // The decode copies are made while the clip is present. Once the clip is removed only they
        // still reach the source, so a search through the clips alone would miss this timeline.
        staleCopy->GetTimeline()->CreateDecodeTracks();
        // RemoveClip hands the clip back to the caller, who must delete it.
        delete staleCopy->GetTimeline()->RemoveClip(0);
        TimelineItem* untouched = project.AddTimeline("untouched", QUuid(), false);
        untouched->GetTimeline()->InsertClip(new Clip(unrelated->GetSourceClip()), -1);

        // Worked out while the source is still registered. The source's own timeline comes first;
        // the order of the rest is left open, but the real deletion must later follow this same
        // list.
        const QList<Timeline*> expected = project.TimelinesToRetire(source);
        QCOMPARE(expected.first(), source->GetTimeline());
        QCOMPARE(QSet<Timeline*>(expected.cbegin(), expected.cend()),
                 (QSet<Timeline*>{source->GetTimeline(), usesClip->GetTimeline(),
                                  overrideUser->GetTimeline(), staleCopy->GetTimeline()}));

        // Only the source's timeline is watched, because the others are retired but not deleted.
        recorder.Watch({source});
        // With the item already unregistered, DeleteItem must still find each timeline that
        // reaches it.
        project.RemoveSourceItem(source->GetId()); // as a delete command would
        project.DeleteItem(source);
        QCOMPARE(recorder.retired, expected);
        QCOMPARE(recorder.late, 0);
        QCOMPARE(recorder.deleted.size(), 1);
        // The timelines using it stay in the project; their clips lost the source.
        QCOMPARE(usesClip->GetTimeline()->GetClip(0)->GetSource(), nullptr);
    }

    // No recorder or parser is attached: a retire request that nobody answers must not hold up the
    // deletion, and a null item is simply ignored.
    void deleteWithNothingConnected()
    {
        Project project;
        TimelineItem* t = project.AddTimeline("T", QUuid(), false);
        const QUuid id = t->GetId();
        project.DeleteItem(t);
        QVERIFY(!project.FindTimelineItem(id, false));
        QVERIFY(!project.FindItem(id));
        project.DeleteItem(nullptr);
    }

    void projectRetiresItsTimelinesWhenDeleted()
    {
        MediaFiles files;
        auto project = std::make_unique<Project>();
        HandParser parser(project.get());
        RetireRecorder recorder(project.get());
        TimelineItem* t = project->AddTimeline("T", QUuid(), false);
        TimelineItem* source = AddSource(*project, files.Make("s.mov"), QUuid());
        FolderItem* folder = project->AddFolder("F", QUuid(), false);
        TimelineItem* inner = project->AddTimeline("I", folder->GetId(), false);
        const QSet<Timeline*> expected{t->GetTimeline(), source->GetTimeline(), inner->GetTimeline()};
        recorder.Watch({t, source, inner});
        // The requests have to come from the Project's own destructor. Children left for the
        // QObject base to delete go after the connections are cut, and no request for them could
        // arrive.
        project.reset();
        QCOMPARE(recorder.late, 0);
        QCOMPARE(recorder.deleted.size(), 3);
        QCOMPARE(QSet<Timeline*>(recorder.retired.cbegin(), recorder.retired.cend()), expected);
        // The set comparison hides repeats, so the size is checked as well to show that no
        // timeline was retired twice.
        QCOMPARE(recorder.retired.size(), 3);
    }

    // A chain of folders far deeper than a thread's stack holds one call per
    // level (100,000 levels, a timeline at the bottom): the item deletion
    // and the project's own both reach the bottom and retire its timeline,
    // and neither recurses per level (nor, as a quadratic walk would, hangs).
    void deepChainDeletedWithoutRecursion()
    {
        constexpr int kDepth = 100000;
        auto project = std::make_unique<Project>();
        RetireRecorder recorder(project.get());
        auto chain = [&project, &recorder](const QString& name) {
            FolderItem* top = project->AddFolder(name, QUuid(), false);
            FolderItem* folder = top;
            // The folders are linked directly instead of through the project, so nothing is
            // reported to it level by level.
            for (int i = 0; i < kDepth; ++i) {
                auto* child = new FolderItem(FolderKind::Normal, QString());
                folder->InsertItem(child, -1);
                folder = child;
            }
            // This item too is put straight into the folder and not added by the project, so the
            // deletion can find its timeline only by walking down the tree.
            auto* bottom = new TimelineItem(new Timeline, name);
            folder->InsertItem(bottom, -1);
            recorder.Watch({bottom});
            // The timeline is returned as an address for later comparison, since it will be gone
            // by then.
            return std::make_pair(top, bottom->GetTimeline());
        };

        const auto [first, firstTimeline] = chain(QStringLiteral("First"));
        QPointer<FolderItem> guard(first);
        project->DeleteItem(first);
        QVERIFY(!guard);
        // (Compared as a truth: the timelines are gone, not to be printed.)
        QVERIFY(recorder.retired == QList<Timeline*>{firstTimeline});
        QCOMPARE(ChildCount(project->GetProjectFolder()), 0);
        QCOMPARE(recorder.late, 0);
        QCOMPARE(recorder.deleted.size(), 1);
        // The next timeline may reuse the first one's address.
        recorder.retired.clear();
        // An old address left in this set would make a valid request for a new timeline at the
        // same place count as late.
        recorder.deleted.clear();

        const auto second = chain(QStringLiteral("Second")).second;
        // This time the chain goes with the project itself, which must walk it without recursion
        // as DeleteItem does.
        project.reset();
        QVERIFY(recorder.retired == QList<Timeline*>{second});
        QCOMPARE(recorder.late, 0);
        QCOMPARE(recorder.deleted.size(), 1);
    }

private:
    static int ChildCount(const FolderItem* folder) { return int(folder->GetChildren().size()); }
};

QTEST_GUILESS_MAIN(TestProjectDelete)
#include "tst_projectdelete.moc"
