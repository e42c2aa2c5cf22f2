// lmv-test-needs: media
#include "ProjectFixture.h"

#include "app/ProjectValues.h"
#include "app/Settings.h"
#include "media/Source.h"
#include "timeline/FrameBookmark.h"

#include "TestSupport.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUndoCommand>
#include <QtTest>

using namespace fixture;

// A Project takes its starting values from the global settings and publishes its paths in the
// projectvalues globals, so these tests set the first before building a project and read the
// second afterwards.
class TestProject : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and each data row. Without it the root path,
    // rate 500 and offset 1001 set by newProject would leak into later tests, which count on a
    // start of 24 and 1.
    void init()
    {
        settings::defaultSourceRootDirPath.clear();
        settings::defaultImageSequenceFrameRate = 24.0;
        settings::defaultTimeControlFrameOffset = 1;
    }

    void newProject()
    {
        // These must be set before the Project is built, since its constructor reads them.
        settings::defaultSourceRootDirPath = QStringLiteral("/media/root");
        settings::defaultImageSequenceFrameRate = 500.0;
        settings::defaultTimeControlFrameOffset = 1001;
        Project project;
        // The list starts with a stray id to show that GetBaseFolderIds replaces the contents:
        // appending would give four entries and shift the ids compared below.
        QList<QUuid> ids{QUuid::createUuid()};
        project.GetBaseFolderIds(ids);
        QCOMPARE(ids.size(), 3);
        const QStringList names{"PROJECT", "SOURCES", "TIMELINES"};
        const QList<FolderItem*> bases{project.GetProjectFolder(), project.GetSourcesFolder(),
                                       project.GetTimelinesFolder()};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(bases[i]->GetId(), ids[i]);
            QCOMPARE(bases[i]->GetName(), names[i]);
            // The base kind equals the position in tree order: 0 for the project folder, 1 for
            // sources, 2 for timelines.
            QCOMPARE(bases[i]->GetBaseKind(), i);
            QVERIFY(bases[i]->IsExpanded());
            QVERIFY(bases[i]->IsBaseFolder());
            QCOMPARE(bases[i]->parent(), &project);
        }
        QVERIFY(bases[0]->IsProjectFolder() && bases[1]->IsSourcesFolder()
                && bases[2]->IsTimelinesFolder());
        QCOMPARE(project.GetDisplayName(), QStringLiteral("Untitled"));
        QCOMPARE(projectvalues::projectSourceRootDirPath, QStringLiteral("/media/root"));
        // The default from the settings is clamped like a value given to the setter, 500 to 120,
        // while the offset 1001 lies within its limits and is kept.
        QCOMPARE(project.GetImageSequenceFrameRate(), 120.0);
        QCOMPARE(project.GetTimeControlFrameOffset(), 1001);
        QVERIFY(project.IsClean());
        QVERIFY(project.GetNotes().isEmpty());
        project.SetNotes(QStringLiteral("notes"));
        QCOMPARE(project.GetNotes(), QStringLiteral("notes"));
    }

    void paths()
    {
        Project project;
        QSignalSpy pathChanged(&project, &Project::ProjectPathChanged);
        project.SetProjectPath(QStringLiteral("/work/My.Review.lmvs2"));
        // Setting the path already held sends no second signal.
        project.SetProjectPath(QStringLiteral("/work/My.Review.lmvs2"));
        QCOMPARE(pathChanged.count(), 1);
        // Only the last suffix is cut off, so a dot inside the name survives.
        QCOMPARE(project.GetDisplayName(), QStringLiteral("My.Review"));
        QCOMPARE(projectvalues::projectFilePath, QStringLiteral("/work/My.Review.lmvs2"));

        // A new project clears the path the old one set.
        Project next;
        // The first project is still alive here. The path is one global for the whole process, so
        // building another Project clears it for both.
        QVERIFY(projectvalues::projectFilePath.isEmpty());
        QCOMPARE(next.GetDisplayName(), QStringLiteral("Untitled"));

        QSignalSpy rootChanged(&next, &Project::SourceRootDirPathChanged);
        // The argument is the very global that the setter manages. An unchanged value sends no
        // signal, even with the flag set.
        next.SetSourceRootDirPath(projectvalues::projectSourceRootDirPath, true);
        QCOMPARE(rootChanged.count(), 0);
        next.SetSourceRootDirPath(QStringLiteral("/elsewhere"), false);
        QCOMPARE(rootChanged.count(), 1);
        QCOMPARE(rootChanged.first().first().toString(), QStringLiteral("/elsewhere"));
        QCOMPARE(projectvalues::projectSourceRootDirPath, QStringLiteral("/elsewhere"));
    }

    void frameRateClamp_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("stored");
        QTest::newRow("below") << 0.5 << 1.0;
        QTest::newRow("zero") << 0.0 << 1.0;
        QTest::newRow("negative") << -30.0 << 1.0;
        QTest::newRow("inside") << 29.97 << 29.97;
        QTest::newRow("above") << 500.0 << 120.0;
        QTest::newRow("infinite") << qInf() << 120.0;
        // A NaN leaves the project at 24, the rate it started with, rather than at one of the
        // limits.
        QTest::newRow("not a number") << qQNaN() << 24.0;
    }

    void frameRateClamp()
    {
        QFETCH(double, value);
        QFETCH(double, stored);
        Project project; // 24 from the settings
        QSignalSpy changed(&project, &Project::ImageSequenceFrameRateChanged);
        project.SetImageSequenceFrameRate(value);
        QCOMPARE(project.GetImageSequenceFrameRate(), stored);
        // The project starts at 24, so a row that ends at 24 changed nothing and must send no
        // signal.
        QCOMPARE(changed.count(), stored == 24.0 ? 0 : 1);
        // The repeat is compared after clamping: a second 500 becomes 120 again, equals the stored
        // rate and stays silent. Comparing the raw 500 with 120 would signal each time.
        project.SetImageSequenceFrameRate(value);
        QCOMPARE(changed.count(), stored == 24.0 ? 0 : 1);
    }

    void frameOffsetNotifiesEachTimelineOnce_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("stored");
        // The offset is limited to 999999 in both directions.
        QTest::newRow("above") << 2000000 << 999999;
        QTest::newRow("below") << -5000000 << -999999;
        QTest::newRow("inside") << 0 << 0;
        QTest::newRow("unchanged") << 1 << 1;
    }

    // Four timelines hang on the project's offset: two plain ones, one with its own override and
    // the one inside a source item. The first two and the source's must hear of a change once, the
    // overridden one not at all.
    void frameOffsetNotifiesEachTimelineOnce()
    {
        QFETCH(int, value);
        QFETCH(int, stored);
        MediaFiles files;
        Project project; // offset 1
        HandParser parser(&project);
        TimelineItem* t1 = project.AddTimeline("T1", QUuid(), false);
        TimelineItem* t2 = project.AddTimeline("T2", QUuid(), false);
        TimelineItem* overridden = project.AddTimeline("T3", QUuid(), false);
        // The override is set before the spies are attached, so its own signal is not counted.
        overridden->GetTimeline()->SetTimeControlFrameOffsetOverride(5, true);
        TimelineItem* source = AddSource(project, files.Make("a.mov"), QUuid());

        QList<std::shared_ptr<QSignalSpy>> spies;
        // A QSignalSpy cannot be copied, so the list holds shared pointers to the spies.
        for (TimelineItem* item : {t1, t2, overridden, source})
            spies.append(std::make_shared<QSignalSpy>(item->GetTimeline(),
                                                      &Timeline::TimeControlFrameOffsetChanged));
        project.SetTimeControlFrameOffset(value);
        QCOMPARE(project.GetTimeControlFrameOffset(), stored);
        // The project starts at offset 1, so the row that stores 1 again expects no signal at all.
        const int once = stored == 1 ? 0 : 1;
        QCOMPARE(spies[0]->count(), once);
        QCOMPARE(spies[1]->count(), once);
        QCOMPARE(spies[2]->count(), 0); // its own offset
        QCOMPARE(spies[3]->count(), once);
        QCOMPARE(t1->GetTimeline()->GetTimeControlFrameOffset(), stored);
        QCOMPARE(overridden->GetTimeline()->GetTimeControlFrameOffset(), 5);

        // The same value again, clamped to what is already stored, must reach no timeline a second
        // time.
        project.SetTimeControlFrameOffset(value);
        for (const auto& spy : spies)
            QVERIFY(spy->count() <= 1);
        QCOMPARE(spies[0]->count(), once);
    }

    void cleanStateFollowsStrokes()
    {
        MediaFiles files;
        Project project;
        HandParser parser(&project);
        TimelineItem* timeline = project.AddTimeline("T", QUuid(), false);
        TimelineItem* source = AddSource(project, files.Make("a.mov"), QUuid());
        // Adding a timeline and a source directly, without an undo command, leaves the project
        // clean.
        QVERIFY(project.IsClean());

        // A stroke on a source's frame bookmark.
        source->GetTimeline()->AddFrameBookmark(3);
        FrameBookmark* bookmark = source->GetTimeline()->GetFrameBookmark(3);
        QVERIFY(bookmark);
        // An empty command is enough to move the stack off its clean state, and the stack takes
        // ownership of it. The bookmark was made after the project was built, so the project must
        // follow undo stacks that appear later.
        bookmark->undoStack.push(new QUndoCommand(QStringLiteral("stroke")));
        QVERIFY(!project.IsClean());
        // Saving must also reset the bookmark's own stack, or the project would stay dirty.
        project.MarkSaved();
        QVERIFY(project.IsClean());

        // A stroke on a timeline's background layer.
        timeline->GetTimeline()->GetBackgroundAnnotation()->undoStack.push(
            new QUndoCommand(QStringLiteral("stroke")));
        QVERIFY(!project.IsClean());
        project.MarkSaved();
        QVERIFY(project.IsClean());
    }

    // Two items on one file share one watch; sequences are never watched.
    // The file stays watched while any registered source contains it, also
    // one naming it through a link, and after items are taken out and filed
    // again (the sources are filed by their file's names).
    void fileWatch()
    {
        const QString movie = testsupport::MediaPath("h264_gop24.mp4");
        QTemporaryDir dir;
        const QString link = dir.filePath("linked.mp4");
        // The target is made absolute because a relative one would be looked up from the link's
        // own folder.
        QVERIFY(QFile::link(QFileInfo(movie).absoluteFilePath(), link));
        Project project;
        HandParser parser(&project);
        TimelineItem* first = AddSource(project, movie);
        TimelineItem* second = AddSource(project, movie);
        TimelineItem* sequence = AddSource(project, testsupport::MediaDir() + "/seq/img.####.png 1-24");
        TimelineItem* linked = AddSource(project, link);
        QVERIFY(first && second && sequence && linked);
        QVERIFY(sequence->GetSource()->IsImageSequence());
        const QString watched = QFileInfo(movie).absoluteFilePath();
        const QString watchedLink = QFileInfo(link).absoluteFilePath();
        // Sorted, so that the comparisons do not depend on the order in which the watched files
        // are listed.
        auto watchedFiles = [&project] {
            QStringList files = project.GetWatchedFiles();
            files.sort();
            return files;
        };
        QStringList both{watched, watchedLink};
        both.sort();
        // Four items give two watched paths: the movie once for both of its items, the link under
        // its own name, and nothing for the sequence.
        QCOMPARE(watchedFiles(), both);
        QCOMPARE(project.GetSourceItems().size(), 4);
        QVERIFY(project.HasSourceWithPath(movie));

        // This only takes the item out of the register and does not delete it, which is why it can
        // be registered again below and must be deleted at the end.
        project.RemoveSourceItem(first->GetId());
        QCOMPARE(watchedFiles(), both);
        // Filed again under its id, then the other one goes: still watched.
        project.RegisterSourceItem(first);
        project.RemoveSourceItem(second->GetId());
        QCOMPARE(watchedFiles(), both);
        // The link names the same file.
        project.RemoveSourceItem(first->GetId());
        // Both items naming the movie directly are out now, yet its path stays because the linked
        // source still contains the file.
        QCOMPARE(watchedFiles(), both);
        project.RemoveSourceItem(linked->GetId());
        QCOMPARE(watchedFiles(), QStringList{watched});
        QVERIFY(!project.HasSourceWithPath(link));
        project.RemoveSourceItem(sequence->GetId());
        QCOMPARE(watchedFiles(), QStringList{watched});
        QVERIFY(project.GetSourceItems().isEmpty());
        // The items are already unregistered when DeleteItem gets them, so it must cope with a
        // source the project no longer lists.
        for (TimelineItem* item : {first, second, sequence, linked})
            project.DeleteItem(item);
    }
};

QTEST_GUILESS_MAIN(TestProject)
#include "tst_project.moc"
