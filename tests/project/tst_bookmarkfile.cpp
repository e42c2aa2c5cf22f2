// Bookmark files: an INI file naming one media file becomes one new source
// item with its bookmarks, playback frame and cut range (frames from 1).
#include "ProjectFileFixture.h"
#include "ProjectFixture.h"
#include "ProjectSummary.h"

#include "media/Source.h"

#include "TestSupport.h"

#include <QSignalSpy>
#include <QtTest>

using namespace fixture;

// Each import_data row is written to disk, imported into a fresh Project and compared as one
// summary line; the other two tests cover the list parsers alone and a path that cannot be opened.
class TestBookmarkFile : public QObject
{
    Q_OBJECT

private slots:
    void lists()
    {
        QCOMPARE(Project::ParseFrameList("1,,5,x,10"), (QList<int>{1, 5, 10}));
        QCOMPARE(Project::ParseFrameList(""), QList<int>{});
        // Ranges pair up within one string: 3,8 stands and the odd 12 goes, 7 has no partner, a
        // spoils 2, and the empty pieces around 4 and 9 are dropped before pairing.
        QCOMPARE(Project::ParseRangeList({"3,8,12", "7", "a,2", ",4,,9,"}),
                 (QList<int>{3, 8, 4, 9}));
    }

    void import_data()
    {
        QTest::addColumn<QByteArray>("main");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<int>("cutIn");
        QTest::addColumn<int>("cutOut");
        const QByteArray media = "mediaPath=@MEDIA@/a.mov\n";
        // Frames count from 1 in the file and from 0 in the item: 1, 5 and 10 give 0/4/9, range
        // 3,8 gives 2-7, current 6 gives p5, and start 2 with end 30 gives the cut 1 to 29.
        QTest::newRow("bad rows skipped")
            << media + "frames=\"1,,5,x,10\"\nranges=\"3,8,12\", 7, \"10,20\"\ncurrent=6\nstart=2\nend=30\n"
            << "PROJECT() | SOURCES(a.mov) | TIMELINES() | a.mov:c1 k0=0/4/9 r=2-7/9-19 p5" << 1 << 29;
        // Without current, start and end are not applied either: the cut stays 0 to 47, the whole
        // source, though the bookmark on frame 3 still arrives.
        QTest::newRow("no current: no saved state")
            << media + "frames=3\nstart=2\nend=30\n"
            << "PROJECT() | SOURCES(a.mov) | TIMELINES() | a.mov:c1 k0=2 p0" << 0 << 47;
        // The source has 48 frames, so 0 and 49 are dropped and 48 becomes the last index, 47.
        QTest::newRow("frames outside the source refused")
            << media + "frames=\"0,48,49\"\ncurrent=1\n"
            << "PROJECT() | SOURCES(a.mov) | TIMELINES() | a.mov:c1 k0=47 p0" << 0 << 47;
        // The -1 cuts in the rows without items are never compared, as import() returns early for
        // them.
        QTest::newRow("empty media path")
            << QByteArray("mediaPath=\nframes=\"1,2\"\ncurrent=3\n")
            << "PROJECT() | SOURCES() | TIMELINES()" << -1 << -1;
        QTest::newRow("not an ini file")
            << QByteArray("\x01\x02 nothing = here [")
            << "PROJECT() | SOURCES() | TIMELINES()" << -1 << -1;
    }
    void import()
    {
        QFETCH(QByteArray, main);
        QFETCH(QString, summary);
        QFETCH(int, cutIn);
        QFETCH(int, cutOut);
        QTemporaryDir dir;
        QVERIFY(WriteText(dir.filePath("a.mov"), QByteArray()));
        const QString path = dir.filePath("marks.bmk");
        QVERIFY(WriteText(path, "[main]\n" + main.replace("@MEDIA@", dir.path().toUtf8())));
        Project project;
        HandParser parser(&project);
        // Sets the length the summaries and the uncut range 0 to 47 rely on.
        parser.frames = 48;
        QSignalSpy opened(&project, &Project::OpenInViewerRequested);
        // The import reports success for the rows that add nothing too; only the item list tells
        // them apart.
        QVERIFY(project.ImportBookmarkFile(path));
        QCOMPARE(Summary(project), summary);
        const QList<TimelineItem*> items = project.GetSourceItems();
        QCOMPARE(opened.size(), items.size());
        if (items.isEmpty())
            return;
        QCOMPARE(opened[0][0].toUuid(), items[0]->GetId());
        QCOMPARE(opened[0][1].toInt(), 0);
        QCOMPARE(opened[0][2].toBool(), false);
        QCOMPARE(items[0]->GetSource()->GetCutInFrame(), cutIn);
        QCOMPARE(items[0]->GetSource()->GetCutOutFrame(), cutOut);
    }

    void missingFile()
    {
        Project project;
        testsupport::LogCapture log;
        QVERIFY(!project.ImportBookmarkFile("/no/such/file.bmk"));
        QVERIFY(log.errors.isEmpty() && log.warnings.isEmpty());
        // Only the three base folders are in the tree, so the failed import added nothing.
        QCOMPARE(project.GetTreeOrderIds().size(), 3);
    }
};

QTEST_GUILESS_MAIN(TestBookmarkFile)
#include "tst_bookmarkfile.moc"
