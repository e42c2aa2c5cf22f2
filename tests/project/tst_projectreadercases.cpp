// The reader's cases with sources, one table: each row is a file body and
// the project it must give (see ProjectSummary.h), read into a new project
// with its sources parsed by hand (24 frames each).
#include "ProjectFileFixture.h"
#include "ProjectFixture.h"
#include "ProjectSummary.h"

#include "app/Settings.h"
#include "media/Source.h"

#include "TestSupport.h"

#include <QSignalSpy>
#include <QtTest>

using namespace fixture;

namespace {

// Ids by letter: S1..S3 sources, T1..T2 timelines, F1 a folder.
QByteArray Expand(QByteArray body, const QString& media)
{
    // An id missing from this table stays in the text as written. The timeline clips row relies on
    // that: its "@S9" is not a UUID and matches no source.
    const QList<QPair<QByteArray, QByteArray>> ids{
        {"@S1", "{51000000-0000-4000-8000-000000000001}"},
        {"@S2", "{52000000-0000-4000-8000-000000000002}"},
        {"@S3", "{53000000-0000-4000-8000-000000000003}"},
        {"@T1", "{71000000-0000-4000-8000-000000000001}"},
        {"@T2", "{72000000-0000-4000-8000-000000000002}"},
        {"@F1", "{f1000000-0000-4000-8000-000000000001}"}};
    for (const auto& [key, id] : ids)
        body.replace(key, id);
    // Filled in after the ids, so a directory name that happened to contain a key such as "@S1"
    // would not be altered.
    body.replace("@MEDIA@", media.toUtf8());
    // (Balanced braces in one literal: moc reads raw strings as code.)
    return "{\"_meta\": {\"format\": \"lmvs2\", \"version\": 1}, " + body + "}";
}

// Has to end in its closing bracket: some rows cut that last character with chopped(1) and put it
// back at the start of their own literal.
const QByteArray kThreeSources =
    R"("sources": [{"_id": "@S1", "path": "@MEDIA@/a.mov", "name": "a"},
                   {"_id": "@S2", "path": "@MEDIA@/b.mov", "name": "b"},
                   {"_id": "@S3", "path": "@MEDIA@/c.mov", "name": "c"}])";

} // namespace

// QtTest calls cases_data() once, then init() and cases() for each row, so every row gets its own
// project and its own temporary directory.
class TestProjectReaderCases : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // These are globals that outlive a test, so both are set again before each row rather than
        // left to whatever ran earlier.
        settings::restorePanZoomOnProjectLoad = false;
        settings::restoreHoldAnnotationsOnProjectLoad = false;
    }

    // In a summary, c is the number of clips, r= the range, kN= the bookmarked frames of clip N,
    // bg*N a background with N strokes, and p the playback frame. A timeline without clips reads
    // c0 p-1.
    void cases_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<int>("warnings");
        const QString empty = "PROJECT() | SOURCES() | TIMELINES()";

        // The file has no folder with b's parent_id, so b falls back to SOURCES. Had its index 0
        // counted there, the order would be b,a.
        QTest::newRow("no parent: end of SOURCES whatever the index")
            << QByteArray(R"("sources": [{"_id": "@S1", "path": "@MEDIA@/a.mov", "name": "a"},
                {"_id": "@S2", "path": "@MEDIA@/b.mov", "name": "b", "index": 0, "parent_id": "@F1"}])")
            << "PROJECT() | SOURCES(a,b) | TIMELINES() | a:c1 p0 | b:c1 p0" << 0;
        // For a, parent_is_proj wins over a parent_id that does name a folder, and index 0 puts it
        // ahead of F. For b, index 7 is past the end of the empty folder, and it simply becomes
        // the only child.
        QTest::newRow("parent_is_proj: PROJECT at its index")
            << QByteArray(R"("folders": [{"_id": "@F1", "name": "F"}],
                "sources": [{"_id": "@S1", "path": "@MEDIA@/a.mov", "name": "a", "index": 0,
                             "parent_is_proj": true, "parent_id": "@F1"},
                            {"_id": "@S2", "path": "@MEDIA@/b.mov", "name": "b", "index": 7,
                             "parent_id": "@F1"}])")
            << "PROJECT(a,F(b)) | SOURCES() | TIMELINES() | a:c1 p0 | b:c1 p0" << 0;
        // A negative playback_frame switches off the rest of the saved state too: the range "1,2"
        // leaves no r= in the summary.
        QTest::newRow("playback_frame -1 keeps the defaults")
            << QByteArray(R"("sources": [{"_id": "@S1", "path": "@MEDIA@/a.mov", "name": "a",
                "playback_frame": -1, "cut_in_frame": 5, "range_bookmarks": "1,2"}])")
            << "PROJECT() | SOURCES(a) | TIMELINES() | a:c1 p0" << 0;
        // Frame 99 is held to the last of the 24 frames, 23. The third range value, 7, leaves no
        // trace in r=5-9.
        QTest::newRow("saved state applied")
            << QByteArray(R"("sources": [{"_id": "@S1", "path": "@MEDIA@/a.mov", "name": "a",
                "playback_frame": 99, "range_bookmarks": "5,9,7"}])")
            << "PROJECT() | SOURCES(a) | TIMELINES() | a:c1 r=5-9 p23" << 0;
        // Skipped silently, unlike a duplicate id, which costs one warning.
        QTest::newRow("empty path creates nothing")
            << QByteArray(R"("sources": [{"_id": "@S1", "name": "a"}])") << empty << 0;
        // The first entry keeps the id. The second is dropped although its path differs and its
        // file exists.
        QTest::newRow("duplicate source id in one file")
            << QByteArray(R"("sources": [{"_id": "@S1", "path": "@MEDIA@/a.mov", "name": "a"},
                {"_id": "@S1", "path": "@MEDIA@/b.mov", "name": "b"}])")
            << "PROJECT() | SOURCES(a) | TIMELINES() | a:c1 p0" << 1;
        // Ids are unique across kinds of item, not just among sources, and here the folder keeps
        // the id.
        QTest::newRow("source id taken by a folder")
            << QByteArray(R"("folders": [{"_id": "@S1", "name": "F"}],
                "sources": [{"_id": "@S1", "path": "@MEDIA@/a.mov", "name": "a"}])")
            << "PROJECT(F()) | SOURCES() | TIMELINES()" << 1;
        // Only the clashing timeline is lost: t is skipped with a warning, and u after it still
        // loads.
        QTest::newRow("timeline id taken by a source")
            << QByteArray(kThreeSources.chopped(1) + R"(],
                "timelines": [{"_id": "@S1", "name": "t"}, {"_id": "@T1", "name": "u"}])")
            << "PROJECT() | SOURCES(a,b,c) | TIMELINES(u) | a:c1 p0 | b:c1 p0 | c:c1 p0 | u:c0 p-1"
            << 1;
        // Clip index -1 means the background: frame -1 is refused, so frame 2 with its single
        // stroke is taken (bg*1) and frame 3 with two is not. Without a clip_index the group
        // belongs to clip 0, and its frames come out sorted, 4 and 1 giving 1/4. A later group for
        // the same clip replaces the earlier one, so b has 6 and not 5. The group for @T2, which
        // is not in the file, is ignored without a warning.
        QTest::newRow("source bookmarks, background takes the first accepted entry")
            << QByteArray(kThreeSources + R"(, "z_bookmarks": [
                {"parent": "@S1", "clip_index": -1, "frame_data": [{"frame": -1},
                   {"frame": 2, "strokes": [{"width": 1, "color": "white", "type": 0}]},
                   {"frame": 3, "strokes": [{"width": 1, "color": "white", "type": 0},
                                            {"width": 1, "color": "white", "type": 0}]}]},
                {"parent": "@S1", "frame_data": [{"frame": 4, "note": "n"}, {"frame": 1}]},
                {"parent": "@S2", "frame_data": [{"frame": 5}]},
                {"parent": "@S2", "frame_data": [{"frame": 6}]},
                {"parent": "@T2", "frame_data": [{"frame": 6}]}])")
            << "PROJECT() | SOURCES(a,b,c) | TIMELINES() | a:c1 k0=1/4'n' bg*1 p0 | "
               "b:c1 k0=6 p0 | c:c1 p0"
            << 0;
        // Clip indexes count the clips that were kept. The empty object, the unknown source and
        // the number 3 drop out, leaving a, b, c as 0 to 2, so index 1 is b and index 5 has no
        // clip. Counted by position in the file, 5 would have been c and shown as k2=3.
        QTest::newRow("timeline clips, first track only, missing clip's group deleted")
            << QByteArray(kThreeSources + R"(, "timelines": [{"_id": "@T1", "name": "t",
                "playback_frame": 30, "range_start_frame": 2, "range_end_frame": 40,
                "tracks": [{"clips": [{"source_id": "@S1"}, {}, {"source_id": "@S9"}, 3,
                                      {"source_id": "@S2"}, {"source_id": "@S3"}]},
                           {"clips": [{"source_id": "@S1"}]}]}],
                "z_bookmarks": [{"parent": "@T1", "clip_index": 1, "frame_data": [{"frame": 3}]},
                                {"parent": "@T1", "clip_index": 5, "frame_data": [{"frame": 3}]}])")
            << "PROJECT() | SOURCES(a,b,c) | TIMELINES(t) | a:c1 p0 | b:c1 p0 | c:c1 p0 | "
               "t:c3 k1=3 p30"
            << 0;
        // A malformed track list costs the timeline its clips, not its existence. Neither entry
        // has an _id, and both are still created.
        QTest::newRow("tracks not an array of objects")
            << QByteArray(kThreeSources.chopped(1) + R"(],
                "timelines": [{"name": "t", "tracks": [[{"source_id": "@S1"}]]},
                              {"name": "u", "tracks": {"clips": [{"source_id": "@S1"}]}}])")
            << "PROJECT() | SOURCES(a,b,c) | TIMELINES(t,u) | a:c1 p0 | b:c1 p0 | c:c1 p0 | "
               "t:c0 p-1 | u:c0 p-1"
            << 0;
    }
    void cases()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, summary);
        QFETCH(int, warnings);
        // Declared before the project, so the directory is removed only after the project is
        // destroyed.
        QTemporaryDir media;
        for (const char* name : {"a.mov", "b.mov", "c.mov"})
            QVERIFY(WriteText(media.filePath(name), QByteArray()));
        const QString path = media.filePath("p.lmvs2");
        const QByteArray text = Expand(body, media.path());
        // Catches a typing mistake in a row here, with the expanded text printed, instead of
        // letting it look like a reader failure.
        QVERIFY2(!QJsonDocument::fromJson(text).isNull(), text.constData());
        QVERIFY(WriteText(path, text));
        Project project;
        // Must exist before the file is opened, so that it is there to answer the parse requests.
        HandParser parser(&project);
        testsupport::LogCapture log;
        QVERIFY(project.OpenProjectFile(path, true));
        QCOMPARE(Summary(project), summary);
        QCOMPARE(log.warnings.size(), warnings);
        // The count alone would let a different warning stand in for the expected one, so the text
        // is checked as well.
        for (const QString& w : std::as_const(log.warnings))
            QCOMPARE(w, QStringLiteral("ID already exists in project... Skipping."));
    }

    // Sources are opened in their stored outputs (0 when missing) once
    // parsed; importing the open file adds nothing.
    void outputsAndReimport()
    {
        QTemporaryDir media;
        for (const char* name : {"a.mov", "b.mov", "c.mov"})
            QVERIFY(WriteText(media.filePath(name), QByteArray()));
        const QString path = media.filePath("p.lmvs2");
        // The three sources cover a missing output_id, a stored one, and -1, which means not open
        // in any output.
        QVERIFY(WriteText(path, Expand(R"("sources": [
            {"_id": "@S1", "path": "@MEDIA@/a.mov"},
            {"_id": "@S2", "path": "@MEDIA@/b.mov", "output_id": 2},
            {"_id": "@S3", "path": "@MEDIA@/c.mov", "output_id": -1}])",
                                       media.path())));
        Project project;
        HandParser parser(&project);
        // Attached before the open, since a spy records only what is emitted after it is made.
        QSignalSpy opened(&project, &Project::OpenInViewerRequested);
        QVERIFY(project.OpenProjectFile(path, true));
        // Only the first two sources are opened, in file order; the one with -1 gives no request.
        QCOMPARE(opened.size(), 2);
        QCOMPARE(opened[0][0].toUuid(), QUuid("{51000000-0000-4000-8000-000000000001}"));
        QCOMPARE(opened[0][1].toInt(), 0);
        QCOMPARE(opened[1][1].toInt(), 2);

        // Saving under a new name makes the import below read what Save() wrote, including the
        // folder and timeline added here, not the handwritten file.
        project.SetProjectPath(media.filePath("saved.lmvs2"));
        project.AddFolder("F", QUuid(), false);
        project.AddTimeline("t", QUuid(), false);
        QVERIFY(project.Save());
        const QString before = Summary(project);
        // Started after the save, so the count covers the import alone.
        testsupport::LogCapture log;
        QVERIFY(project.OpenProjectFile(media.filePath("saved.lmvs2"), false));
        QCOMPARE(Summary(project), before);
        // One warning for each id already present: three sources, one folder and one timeline.
        QCOMPARE(log.warnings.size(), 5);
    }
};

// Runs on a QCoreApplication, so no display is needed, and nothing in these tests may create a
// widget.
QTEST_GUILESS_MAIN(TestProjectReaderCases)
#include "tst_projectreadercases.moc"
