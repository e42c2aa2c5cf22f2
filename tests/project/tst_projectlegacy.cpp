// The older project layout: the check, the settings it carries, sources,
// timelines and bookmarks counted from 1, strokes rebuilt from points, and
// the placing of items in their folders.
#include "ProjectFileFixture.h"
#include "ProjectFixture.h"
#include "ProjectSummary.h"

#include "app/ProjectValues.h"
#include "app/Settings.h"
#include "media/Source.h"

#include "TestSupport.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

using namespace fixture;

namespace {

// Builds a complete older-format file from the members in body, which come without their outer
// braces because the metadata object is put in front of them. The short marks become full ids. A
// mark that is not listed here, such as @S9, stays as plain text and so serves as an id no source
// has. The media path goes in as it is, without JSON escaping. Body is taken by value, so the
// caller's text keeps its marks.
QByteArray Legacy(QByteArray body, const QString& media = QString())
{
    body.replace("@MEDIA@", media.toUtf8());
    body.replace("@F1", "{f1000000-0000-4000-8000-000000000001}");
    body.replace("@F2", "{f2000000-0000-4000-8000-000000000002}");
    body.replace("@S1", "{51000000-0000-4000-8000-000000000001}");
    body.replace("@S2", "{52000000-0000-4000-8000-000000000002}");
    // (Balanced braces in one literal: moc reads raw strings as code.)
    return "{\"_meta\": {\"format\": \"lmvs\", \"version\": 2}, " + body + "}";
}

// A temporary folder with two empty media files, plus the project files written beside them. The
// folder is deleted with this object, so it has to outlive each project that reads from it.
struct Media
{
    Media()
    {
        for (const char* name : {"a.mov", "b.mov"})
            WriteText(dir.filePath(name), QByteArray());
    }
    QString Write(const QByteArray& body)
    {
        // The counter gives each call its own file (p1.lmvs, p2.lmvs), so a test can write several
        // projects and go back to an earlier one.
        const QString path = dir.filePath(QStringLiteral("p%1.lmvs").arg(++count));
        WriteText(path, Legacy(body, dir.path()));
        return path;
    }
    QTemporaryDir dir;
    int count = 0;
};

// Reads a single stroke through the bookmark reader without opening a project: the stroke is
// wrapped in one bookmark at frame 1, a valid frame when counting from 1. A refused stroke comes
// back as a default one with kept set to false, so callers check kept before they look at the
// fields.
AnnotationStroke OneStroke(const QByteArray& json, bool& kept)
{
    const QJsonObject entry = QJsonDocument::fromJson(
                                  "{\"bookmarks\": [{\"frame\": 1, \"strokes\": [" + json + "]}]}")
                                  .object();
    QList<FrameBookmark*> bookmarks;
    Project::ReadLegacyFrameBookmarks(entry, bookmarks);
    kept = bookmarks.size() == 1 && bookmarks[0]->strokes.size() == 1;
    // The stroke is copied out before the bookmarks are deleted, since the list holds plain
    // pointers that this function has to free.
    AnnotationStroke stroke = kept ? bookmarks[0]->strokes[0] : AnnotationStroke();
    qDeleteAll(bookmarks);
    return stroke;
}

// Stands in for the engine's parser: a file that exists is probed by hand
// (100 frames at 24 fps); a missing one is reported unprobed, with the
// error its source found, as the engine reports it.
class FileParser : public QObject
{
public:
    // Construct it before the project opens a file, because the requests are emitted while the
    // file is read. As the lambda's context object, the parser also ends the connection when it is
    // destroyed, and in one thread the source is answered before the emit returns.
    explicit FileParser(Project* project)
    {
        connect(project, &Project::ParseSourceRequested, this, [](TimelineItem* item) {
            Source* source = item ? item->GetSource() : nullptr;
            // The error is looked at first: probing a missing file by hand would give it 100
            // frames, and the cases that depend on an unknown length would no longer be tested.
            if (source && source->HasError())
                source->NotifyParsed();
            else if (source)
                ProbeByHand(source, 24.0, 100);
        });
    }
};

// Adds up the strokes over all groups and frames of a saved project. Absent keys and unreadable
// text read as empty arrays and count as 0, so a comparison with a nonzero number also proves that
// the text was parsed.
int StrokeCount(const QByteArray& savedText)
{
    int count = 0;
    for (const QJsonValue& group : QJsonDocument::fromJson(savedText)["z_bookmarks"].toArray())
        for (const QJsonValue& frame : group["frame_data"].toArray())
            count += int(frame["strokes"].toArray().size());
    return count;
}

} // namespace

class TestProjectLegacy : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test function and each data row. These values are global and outlive a
    // Project, and opening a file writes the stored layout, so without the reset one test's result
    // would leak into the next.
    void init()
    {
        settings::defaultImageSequenceFrameRate = 24.0;
        settings::restorePanZoomOnProjectLoad = false;
        projectvalues::storedViewerLayoutType = 0;
    }

    // Each row is a file that must be refused, with the start of the error expected for it; the
    // test appends the path. The format name is matched exactly, capitals included, and version 0
    // is refused even under the right name. Text that is not JSON ends in the same error as a file
    // without metadata.
    void check_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("error");
        QTest::newRow("current name") << QByteArray(R"({"_meta": {"format": "lmvs2", "version": 1}})")
                                      << "Unknown file format: ";
        QTest::newRow("capitals") << QByteArray(R"({"_meta": {"format": "LMVS", "version": 1}})")
                                  << "Unknown file format: ";
        QTest::newRow("version 0") << QByteArray(R"({"_meta": {"format": "lmvs", "version": 0}})")
                                   << "Unknown file format: ";
        QTest::newRow("no meta") << QByteArray(R"({"project": {}})") << "Project metadata not found: ";
        QTest::newRow("not json") << QByteArray("{") << "Project metadata not found: ";
    }
    void check()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, error);
        QTemporaryDir dir;
        const QString path = dir.filePath("old.lmvs");
        QVERIFY(WriteText(path, text));
        Project project;
        // Notes set beforehand show that a refused file leaves the open project as it was: they
        // must still be there after the failed call.
        project.SetNotes("kept");
        testsupport::LogCapture log;
        QVERIFY(!project.OpenLegacyProjectFile(path, true));
        QVERIFY(log.HasErrorContaining(error + path));
        QCOMPARE(project.GetNotes(), QStringLiteral("kept"));
        QVERIFY(!project.OpenLegacyProjectFile(dir.filePath("none.lmvs"), true));
        QVERIFY(log.HasErrorContaining("Failed to open project. File does not exist: "));
    }

    // Opens with true replace the project's settings, opens with false import into the project and
    // leave them alone. The three files are read into the same project, so each expectation also
    // depends on the steps before it.
    void settingsWhenOpening()
    {
        Media media;
        const QString path = media.Write(R"("project": {"source_root_dir": "[PROJECT_DIR]",
            "sequence_frame_rate": 500, "notes": "old notes"}, "viewer": {"layout": 2})");
        Project project;
        // Both values are set away from what the file should produce, so the checks below show
        // that opening really replaces them: the root directory becomes empty and the frame offset
        // goes from 7 to 1.
        project.SetSourceRootDirPath("/somewhere", false);
        project.SetTimeControlFrameOffset(7);
        QVERIFY(project.OpenLegacyProjectFile(path, true));
        QCOMPARE(projectvalues::projectSourceRootDirPath, QString());
        // The file asks for 500, which is limited to 120.
        QCOMPARE(project.GetImageSequenceFrameRate(), 120.0);
        QCOMPARE(project.GetTimeControlFrameOffset(), 1);
        QCOMPARE(project.GetNotes(), QStringLiteral("old notes"));
        // The stored layout is one higher than the number in the file: 2 becomes 3 here, and
        // further down 1 becomes 2 and 0 becomes 1.
        QCOMPARE(projectvalues::storedViewerLayoutType, 3);
        // Never the project's file: a save needs a path first.
        QCOMPARE(projectvalues::projectFilePath, QString());
        QVERIFY(!project.Save());

        // Missing values; importing reads none of the settings.
        const QString bare = media.Write(R"("viewer": {"layout": 1})");
        // The file holds layout 1, which would be stored as 2; the 3 from the first file must
        // survive the import.
        QVERIFY(project.OpenLegacyProjectFile(bare, false));
        QCOMPARE(projectvalues::storedViewerLayoutType, 3);
        QCOMPARE(project.GetNotes(), QStringLiteral("old notes"));
        QVERIFY(project.OpenLegacyProjectFile(bare, true));
        QCOMPARE(projectvalues::storedViewerLayoutType, 2);
        // With no rate in the file, the default set in init applies rather than the 120 left by
        // the first file. The notes are emptied in the same way.
        QCOMPARE(project.GetImageSequenceFrameRate(), 24.0);
        QCOMPARE(project.GetNotes(), QString());
        // Layout 0 is a real value and must be stored as 1, not be taken for a missing entry.
        const QString other = media.Write(R"("viewer": {"layout": 0})");
        QVERIFY(project.OpenLegacyProjectFile(other, true));
        QCOMPARE(projectvalues::storedViewerLayoutType, 1);
    }

    // Sources and timelines with frames from 1, bookmarks and viewer outputs.
    void sourcesAndTimelines()
    {
        Media media;
        // Besides valid entries the file holds ones that must be dropped: bookmarks at frame 0 and
        // at 500 of a 100-frame source, a range starting at 0, a second source under a used id, a
        // source without a path and a timeline element whose source id matches nothing.
        const QString path = media.Write(R"("sources": [
            {"_id": "@S1", "path": "@MEDIA@/a.mov", "name": "a", "frame": 12, "range_start": 5,
             "range_end": 20, "viewer_index": 1,
             "bookmarks": [{"frame": 3, "strokes": [{"width": 0.002, "color": "red",
                                                      "type": 0, "points": "0.1,0.1;0.2,0.2"}]},
                           {"frame": 0}, {"frame": 500}],
             "bookmarks_range": [{"frame_start": 2, "frame_end": 4}, {"frame_start": 0, "frame_end": 4}]},
            {"_id": "@S2", "path": "@MEDIA@/b.mov", "name": "b", "range_start": 5, "range_end": 20},
            {"_id": "@S2", "path": "@MEDIA@/a.mov", "name": "again"},
            {"name": "no path"}],
            "timelines": [
            {"name": "edit", "elements": [{"source_id": "@S1"}, {"source_id": "@S9"}, {"source_id": "@S2"}],
             "frame": 30, "range_start": 0, "range_end": 50, "default": true, "viewer_index": 0,
             "use_source_in_outs": false,
             "bookmarks": [{"frame": 40}], "bookmarks_range": [{"frame_start": 1, "frame_end": 9}]},
            {"name": "zero", "elements": [{"source_id": "@S2"}], "frame": 0,
             "range_start": 3, "range_end": 6}])");
        Project project;
        HandParser parser(&project);
        // The length has to be set before opening, since the file's frames are checked against it
        // while it is read.
        parser.frames = 100;
        QSignalSpy opened(&project, &Project::OpenInViewerRequested);
        testsupport::LogCapture log;
        QVERIFY(project.OpenLegacyProjectFile(path, true));
        // The whole list is compared, so the repeated id must warn exactly once and the source
        // without a path must be dropped without a warning.
        QCOMPARE(log.warnings, QStringList{"Source ID already exists in project... Skipping."});
        // In the summary, c is the clip count, k the bookmarks of a clip with the stroke count
        // after the star, r the bookmark ranges and p the playhead, all counted from 0. For source
        // a, frame 12 gives p11, bookmark 3 with one stroke gives 2*1 and range 2 to 4 gives 1-3.
        // Timeline edit has two clips, as its middle element finds no source.
        QCOMPARE(Summary(project),
                 QStringLiteral("PROJECT() | SOURCES(a,b) | TIMELINES(edit,zero) | "
                                "a:c1 k0=2*1 r=1-3 p11 | b:c1 p0 | edit:c2 k0=39 r=0-8 p29 | zero:c1 p0"));
        const Source* a = project.FindSourceItem(QUuid("{51000000-0000-4000-8000-000000000001}"))
                              ->GetSource();
        QCOMPARE(a->GetCutInFrame(), 4);
        QCOMPARE(a->GetCutOutFrame(), 19);
        // Without "frame" nothing of the saved state applies.
        const Source* b = project.FindSourceItem(QUuid("{52000000-0000-4000-8000-000000000002}"))
                              ->GetSource();
        QCOMPARE(b->GetCutInFrame(), 0);
        QCOMPARE(b->GetCutOutFrame(), 99);
        const TimelineItem* edit = project.FindTimelineItem(project.GetDefaultTimelineId(), false);
        QCOMPARE(edit->GetName(), QStringLiteral("edit"));
        QVERIFY(!edit->GetTimeline()->IsUseSourceInOutEnabled());
        // A saved range that starts at 0 is not valid when counting from 1, so the end of 50 is
        // ignored with it and the range keeps its unset state, 0 and -1.
        QCOMPARE(edit->GetTimeline()->GetPlaybackRangeStartFrame(), 0);
        QCOMPARE(edit->GetTimeline()->GetPlaybackRangeEndFrameSetting(), -1);
        const Timeline* zero = project.GetTimelinesFolder()->GetChildren().last()
                                   ->findChild<Timeline*>();
        // Frame 0 in this timeline does not stop its range from being read: 3 to 6 becomes 2 to 5,
        // while the playhead stays at 0.
        QCOMPARE(zero->GetPlaybackRangeStartFrame(), 2);
        QCOMPARE(zero->GetPlaybackRangeEndFrame(), 5);
        // Sources are opened before timelines: first source a in viewer 1, then timeline edit.
        // Items without a viewer index ask for nothing.
        QCOMPARE(opened.size(), 2);
        QCOMPARE(opened[0][1].toInt(), 1);
        QCOMPARE(opened[1][0].toUuid(), edit->GetId());

        // Importing the same file: folders and sources skipped, timelines
        // added again; no viewer output opened.
        opened.clear();
        log.Clear();
        QVERIFY(project.OpenLegacyProjectFile(path, false));
        // One warning for each source entry with a path: the two ids are now both taken, and the
        // second of them appears twice in the file.
        QCOMPARE(log.warnings.size(), 3);
        QCOMPARE(project.GetTimelineItems().size(), 4);
        QVERIFY(opened.isEmpty());
    }

    // Media missing when the file is read (a share not mounted yet): every
    // frame bookmark and stroke stays, on sources and on timelines, through
    // saves in the current format and reads of them, and sits at the right
    // source frame once the media is back.
    void missingMediaKeepsBookmarks()
    {
        Media media;
        const QByteArray stroke =
            R"({"width": 0.002, "color": "red", "type": 0, "points": "0.1,0.1;0.2,0.2"})";
        // The file gone.mov is not among those Media creates, so its length is unknown while the
        // project is read. The mark @K stands for one whole stroke and is filled in before Write
        // handles the id and path marks.
        QByteArray body = R"("sources": [
            {"_id": "@S1", "path": "@MEDIA@/gone.mov", "name": "gone", "frame": 4,
             "bookmarks": [{"frame": 3, "strokes": [@K, @K]}, {"frame": 500, "strokes": [@K]}]},
            {"_id": "@S2", "path": "@MEDIA@/b.mov", "name": "b", "frame": 1}],
            "timelines": [
            {"name": "edit", "elements": [{"source_id": "@S2"}, {"source_id": "@S1"}],
             "bookmarks": [{"frame": 40, "strokes": [@K]}, {"frame": 151, "strokes": [@K, @K]},
                           {"frame": 41}, {"frame": 40}]},
            {"name": "solo", "elements": [{"source_id": "@S1"}],
             "bookmarks": [{"frame": 8, "strokes": [@K]}]}])";
        body.replace("@K", stroke);
        const QString legacy = media.Write(body);
        const QString saved = media.dir.filePath(QStringLiteral("kept.lmvs2"));
        // Clip 1 of "edit" (the missing one) starts after the 100 frames of
        // b: its record at timeline frame 150 is source frame 50.
        const QString expected = QStringLiteral(
            "PROJECT() | SOURCES(gone,b) | TIMELINES(edit,solo) | gone:c1 k0=2*2/499*1 | "
            "b:c1 | edit:c2 k0=39*1/40 k1=50*2 | solo:c1 k0=7*1");
        // The bookmarks only: a playhead on media of unknown length is not kept.
        const auto bookmarks = [](const Project& project) {
            return Summary(project).remove(QRegularExpression(QStringLiteral(" p-?\\d+")));
        };

        // Lives outside the blocks because the second pass compares its own save with it. Each
        // block has its own Project, so what the next one shows can only come from the file.
        QByteArray first;
        {
            Project project;
            FileParser parser(&project);
            QVERIFY(project.OpenLegacyProjectFile(legacy, true));
            QCOMPARE(bookmarks(project), expected);
            // Opening an older file leaves the project without a path, so one has to be set before
            // Save can succeed.
            project.SetProjectPath(saved);
            QVERIFY(project.Save());
            first = ReadText(saved);
            // Seven strokes: 2 + 1 on the source, 1 + 2 on edit and 1 on solo.
            QCOMPARE(StrokeCount(first), 7);
        }
        // Read back and saved again while the media is still missing: the
        // same bookmark groups.
        {
            Project project;
            FileParser parser(&project);
            QVERIFY(project.OpenProjectFile(saved, true));
            QCOMPARE(bookmarks(project), expected);
            QVERIFY(project.Save());
            const auto groups = [](const QByteArray& text) {
                return QJsonDocument::fromJson(text)["z_bookmarks"].toArray();
            };
            // Just the bookmark groups are compared, not the whole text, so other saved values may
            // differ between the two saves.
            QCOMPARE(groups(ReadText(saved)), groups(first));
        }
        // The media is back: each record at its source frame.
        QVERIFY(WriteText(media.dir.filePath(QStringLiteral("gone.mov")), QByteArray()));
        // The file now exists, so the parser gives it 100 frames. The expected text is unchanged,
        // including the record at 499, which lies past that end: reading the current format does
        // not drop it.
        Project project;
        FileParser parser(&project);
        QVERIFY(project.OpenProjectFile(saved, true));
        QCOMPARE(bookmarks(project), expected);
        // The path is global and init does not reset it, so it is cleared here for the tests that
        // follow.
        projectvalues::projectFilePath.clear();
    }

    // Checks where items land when their parent or index cannot be used as written: an index far
    // past the end, two folders that name each other as parent, a folder that is its own parent, a
    // parent id that matches nothing and a parent that is a source instead of a folder.
    void placing()
    {
        Media media;
        const QString path = media.Write(R"("folders": [
            {"_id": "@F1", "name": "one", "index": 1},
            {"_id": "@F2", "name": "zero", "index": 0},
            {"_id": "{f3000000-0000-4000-8000-000000000003}", "name": "far", "index": 300},
            {"_id": "{f4000000-0000-4000-8000-000000000004}", "name": "loopA", "index": 0,
             "parent_id": "{f5000000-0000-4000-8000-000000000005}"},
            {"_id": "{f5000000-0000-4000-8000-000000000005}", "name": "loopB", "index": 0,
             "parent_id": "{f4000000-0000-4000-8000-000000000004}"},
            {"_id": "{f6000000-0000-4000-8000-000000000006}", "name": "self", "index": 0,
             "parent_id": "{f6000000-0000-4000-8000-000000000006}"}],
            "sources": [{"_id": "@S1", "path": "@MEDIA@/a.mov", "name": "a", "index": 0,
                         "parent_id": "@F1"},
                        {"_id": "@S2", "path": "@MEDIA@/b.mov", "name": "b", "index": 0,
                         "parent_id": "{00000000-0000-4000-8000-00000000dead}"}],
            "timelines": [{"name": "t", "index": 1, "parent_id": "@F1"},
                          {"name": "u", "index": 0, "parent_id": "@S1"}])");
        Project project;
        HandParser parser(&project);
        testsupport::LogCapture log;
        QVERIFY(project.OpenLegacyProjectFile(path, true));
        // One refusal comes from the pair of folders and one from the folder naming itself. For
        // the pair, one direction is carried out and the other refused.
        QCOMPARE(log.warnings.size(), 2);
        for (const QString& warning : std::as_const(log.warnings))
            QVERIFY(warning.startsWith("Failed to place folder. A folder cannot contain itself: "));
        // Indexes decide the order, not the file: zero (0) comes before one (1), and index 300
        // simply means last. Inside one, source a at 0 and timeline t at 1 share a single order. A
        // refused folder stays directly under the project, where its index of 0 does not move it
        // to the front.
        QCOMPARE(TreeText(project.GetProjectFolder()),
                 QStringLiteral("PROJECT(zero(),one(a,t),far(),loopA(loopB()),self())"));
        // Items whose parent is unknown or not a folder stay in the base folder of their kind: b
        // among the sources, u among the timelines.
        QCOMPARE(TreeText(project.GetSourcesFolder()), QStringLiteral("SOURCES(b)"));
        QCOMPARE(TreeText(project.GetTimelinesFolder()), QStringLiteral("TIMELINES(u)"));
    }

    // Each row gives a stroke as stored and what should come out of it. Type numbers change on the
    // way (1 to 2, 2 to 3, 6 to 8), and the size is the width times 1000, so 0.004 gives 4. For
    // text it is also divided by 2.6, so 0.026 gives 10. The points column counts those kept on
    // the stroke, which is 0 for freehand and eraser because they keep just a path.
    void strokes_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<int>("type");
        QTest::addColumn<float>("size");
        QTest::addColumn<int>("points");
        QTest::newRow("freehand: a path only")
            << QByteArray(R"({"width": 0.004, "color": "white", "type": 0, "points": "0,0;0.1,0.2;0.3,0.1"})")
            << true << 0 << 4.0f << 0;
        QTest::newRow("eraser") << QByteArray(R"({"width": 0.01, "color": "white", "type": 1, "points": "0,0;1,1"})")
                                << true << 2 << 10.0f << 0;
        QTest::newRow("text") << QByteArray(R"({"width": 0.026, "color": "white", "type": 2, "text": "hi", "points": "0.1,0.2"})")
                              << true << 3 << 0.026f * 1000.0f / 2.6f << 1;
        QTest::newRow("text without text") << QByteArray(R"({"width": 0.026, "color": "white", "type": 2, "points": "0.1,0.2"})")
                                           << false << 0 << 0.0f << 0;
        QTest::newRow("points only") << QByteArray(R"({"width": 0.001, "color": "white", "type": 6, "points": "0.1,0.2;0.3,0.4;0.5,0.6"})")
                                     << true << 8 << 1.0f << 3;
        QTest::newRow("type 8 dropped") << QByteArray(R"({"width": 0.001, "color": "white", "type": 8})")
                                        << false << 0 << 0.0f << 0;
        // A missing type is not read as 0, which would turn the entry into a freehand stroke.
        QTest::newRow("missing type") << QByteArray(R"({"width": 0.001, "color": "white"})")
                                      << false << 0 << 0.0f << 0;
        QTest::newRow("bad colour") << QByteArray(R"({"width": 0.001, "color": "nope", "type": 0})")
                                    << false << 0 << 0.0f << 0;
        QTest::newRow("negative width") << QByteArray(R"({"width": -0.001, "color": "white", "type": 0})")
                                        << false << 0 << 0.0f << 0;
        // One malformed piece drops the whole stroke, not just that point.
        QTest::newRow("second piece not a pair")
            << QByteArray(R"({"width": 0.001, "color": "white", "type": 3, "points": "0.1,0.1;0.2"})")
            << false << 0 << 0.0f << 0;
        QTest::newRow("no points") << QByteArray(R"({"width": 0.001, "color": "white", "type": 7})")
                                   << true << 7 << 1.0f << 0;
    }
    void strokes()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, kept);
        QFETCH(int, type);
        QFETCH(float, size);
        QFETCH(int, points);
        bool wasKept = false;
        const AnnotationStroke stroke = OneStroke(json, wasKept);
        QCOMPARE(wasKept, kept);
        if (!kept)
            return;
        QCOMPARE(stroke.type, type);
        QCOMPARE(stroke.size, size);
        QCOMPARE(stroke.points.size(), points);
        // Text (3) and points-only strokes (8) have no path by nature. Type 7 is on the list just
        // because its row here has no points; with points it gets a rectangle, as shapes() checks.
        QCOMPARE(stroke.path.isEmpty(), type == 3 || type == 8 || type == 7);
    }

    // The shapes built from the first two points.
    void shapes()
    {
        bool kept = false;
        // The expected corners go through float because the stroke's points have that precision.
        // The double 0.1 differs from 0.1f by about 1.5e-9, more than Qt's comparison of points
        // tolerates.
        const QPointF p0(double(0.1f), double(0.1f));
        const QPointF p1(double(0.3f), double(0.2f));
        // The third point lies well outside the shape, so a path that used it would differ, while
        // the list of points must still contain it.
        const QByteArray pts = R"("points": "0.1,0.1;0.3,0.2;0.9,0.9")";
        QPainterPath rect;
        rect.addRect(QRectF(p0, QSizeF(p1.x() - p0.x(), p1.y() - p0.y())));
        AnnotationStroke s = OneStroke(R"({"width": 0.001, "color": "white", "type": 7, )" + pts + "}", kept);
        QVERIFY(kept);
        QCOMPARE(s.path, rect);
        QCOMPARE(s.points, (QList<QPointF>{p0, p1, {double(0.9f), double(0.9f)}}));
        QPainterPath ellipse;
        ellipse.addEllipse(QRectF(p0, QSizeF(p1.x() - p0.x(), p1.y() - p0.y())));
        s = OneStroke(R"({"width": 0.001, "color": "white", "type": 4, )" + pts + "}", kept);
        // The stored type 4 becomes 6, and the line below goes from 3 to 4, so a stored number
        // must not be compared with a stroke's type directly.
        QCOMPARE(s.type, 6);
        QCOMPARE(s.path, ellipse);
        QPainterPath line;
        line.moveTo(p0);
        line.lineTo(p1);
        s = OneStroke(R"({"width": 0.001, "color": "white", "type": 3, )" + pts + "}", kept);
        QCOMPARE(s.type, 4);
        QCOMPARE(s.path, line);
        // The arrow: shaft p0 to p1, then two head strokes of length 0.022.
        s = OneStroke(R"({"width": 0.001, "color": "white", "type": 5, )" + pts + "}", kept);
        QCOMPARE(s.type, 5);
        // The five elements are a move to p0, a line to p1, a line for the first head stroke, a
        // move that starts the second one and its line. The ends of the head strokes are therefore
        // elements 2 and 4.
        QCOMPARE(s.path.elementCount(), 5);
        QCOMPARE(QPointF(s.path.elementAt(0)), p0);
        QCOMPARE(QPointF(s.path.elementAt(1)), p1);
        QVERIFY(s.path.elementAt(3).isMoveTo());
        for (int i : {2, 4}) {
            const QPointF head = QPointF(s.path.elementAt(i)) - p1;
            QVERIFY(std::abs(std::hypot(head.x(), head.y()) - 0.022) < 1e-6);
            // 36 degrees from the shaft, pointing back along it.
            const QPointF back = p0 - p1;
            // The dot product divided by both lengths gives the cosine of the angle between head
            // stroke and shaft. It is the same on either side of the shaft, so one check serves
            // both strokes; the expected value is about 0.809.
            const double cosine = (head.x() * back.x() + head.y() * back.y())
                                  / (0.022 * std::hypot(back.x(), back.y()));
            QVERIFY(std::abs(cosine - std::cos(36.0 * M_PI / 180.0)) < 1e-5);
        }
    }
};

// Runs the tests on a core application, so no display is needed. The moc file has to be included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestProjectLegacy)
#include "tst_projectlegacy.moc"
