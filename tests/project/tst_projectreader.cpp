// The current-format reader on files without media: the format check and
// what a refused or damaged file leaves alone, the project settings, folders,
// timelines, viewer outputs, and a save after a read that gives the same
// bytes.
#include "ProjectFileFixture.h"
#include "ProjectFixture.h"

#include "app/ProjectValues.h"
#include "app/Settings.h"
#include "media/Source.h"
#include "project/ProjectFileFormat.h"
#include "timeline/FrameBookmark.h"
#include "timeline/RangeBookmark.h"

#include "TestSupport.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QtTest>

using namespace fixture;

namespace {

// The member that Doc puts first. It has no outer braces, so more members can follow it, and it is
// the same pair that the "current" row of formatCheck expects to be accepted.
const QByteArray kMeta = R"("_meta": {"format": "lmvs2", "version": 1})";

// Wraps a body of top-level members into a whole document behind the metadata. The comma goes in
// only with a body, because JSON allows none before the closing brace: Doc({}) gives just the
// metadata object, while a body of "viewer": {} gives both members.
QByteArray Doc(const QByteArray& body)
{
    return "{" + kMeta + (body.isEmpty() ? QByteArray() : ", " + body) + "}";
}

// Counts the items in the tree, base folders included. A project to which nothing was added gives
// 3 (PROJECT, SOURCES and TIMELINES), so 3 after a read means that the file brought in no items.
int ItemCount(const Project& project)
{
    return int(project.GetTreeOrderIds().size());
}

// How far the parse of every source has got when a save comes.
enum class ParseState {
    Parsed,    // probed and announced
    Announced, // announced, its parsed flag not stored yet (a loaded machine)
    FailedLater, // parsed, then a decoder reports an error
};

// Opens the file with a stand-in parser (24 frames at 24 fps) that leaves
// every source in the state, and gives the document a save writes then.
QByteArray SavedAfterOpen(const QString& path, ParseState state)
{
    Project project;
    // Context object of the connection below. It is declared after the project and so destroyed
    // before it, which ends the connection while the project still exists.
    QObject parser;
    // Connected before the file is opened, because the read asks for the parses. Both objects live
    // in one thread, so the lambda runs inside the emit and the source is filled when the emit
    // returns.
    QObject::connect(&project, &Project::ParseSourceRequested, &parser,
                     [state](TimelineItem* item) {
                         Source* source = item->GetSource();
                         FillByHand(source, 24.0, 24);
                         // Emitting the signal alone tells the listeners without going through
                         // NotifyParsed, which gives the state between the announcement and the
                         // stored flag.
                         if (state == ParseState::Announced)
                             emit source->Parsed();
                         else
                             source->NotifyParsed();
                     });
    // A refused file gives an empty result. Two of those would compare equal, so the caller also
    // checks that the reference document holds its two sources.
    if (!project.OpenProjectFile(path, true))
        return QByteArray();
    // The error comes after the open has returned, so it meets sources that already have their 24
    // frames. Set earlier, it would test a failed parse instead of a late decoder error.
    if (state == ParseState::FailedLater)
        for (const TimelineItem* item : project.GetSourceItems())
            item->GetSource()->SetError(SourceError::OpenInputFailed);
    return SavedText(project);
}

} // namespace

// Writes small documents by hand, reads them into a Project and checks what it then holds, logs
// and emits; the save tests compare whole documents byte for byte. OpenProjectFile takes true to
// open a file as the project and false to import its items into the present one. Settings and
// projectvalues are shared by the whole process, so init puts the ones used here back before each
// test, and creating another Project clears the stored path.
class TestProjectReader : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test function and each data row. Tests change these values and do not
    // restore them: onlyMeta leaves a rate of 30 and an offset of 1001, and panZoomAndHoldSettings
    // ends with both restore flags on.
    void init()
    {
        settings::defaultImageSequenceFrameRate = 24.0;
        settings::defaultTimeControlFrameOffset = 1;
        settings::restorePanZoomOnProjectLoad = false;
        settings::restoreHoldAnnotationsOnProjectLoad = false;
        projectvalues::storedViewerLayoutType = 0;
    }

    // The format check; a refused file changes neither the project nor its path.
    void formatCheck_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("error"); // empty: accepted
        QTest::newRow("current") << QByteArray(R"({"_meta": {"format": "lmvs2", "version": 1}})")
                                 << QString();
        // A second format name is accepted too, here with a version above 1. The names are
        // case-sensitive, as the "capitals" row shows.
        QTest::newRow("sibling name") << QByteArray(R"({"_meta": {"format": "lvtx", "version": 3}})")
                                      << QString();
        QTest::newRow("capitals") << QByteArray(R"({"_meta": {"format": "LMVS2", "version": 1}})")
                                  << "Unknown file format: ";
        QTest::newRow("older name") << QByteArray(R"({"_meta": {"format": "lmvs", "version": 1}})")
                                    << "Unknown file format: ";
        // Version 0, a missing version and the fraction 1.5 are refused with the same error as an
        // unknown name.
        QTest::newRow("version 0") << QByteArray(R"({"_meta": {"format": "lmvs2", "version": 0}})")
                                   << "Unknown file format: ";
        QTest::newRow("no version") << QByteArray(R"({"_meta": {"format": "lmvs2"}})")
                                    << "Unknown file format: ";
        QTest::newRow("fraction") << QByteArray(R"({"_meta": {"format": "lmvs2", "version": 1.5}})")
                                  << "Unknown file format: ";
        QTest::newRow("no meta") << QByteArray(R"({"_project": {"notes": "x"}})")
                                 << "Project metadata not found: ";
        // An empty metadata object counts as none at all, and so does one of the wrong JSON type
        // in the next row.
        QTest::newRow("empty meta") << QByteArray(R"({"_meta": {}})")
                                    << "Project metadata not found: ";
        QTest::newRow("meta not an object") << QByteArray(R"({"_meta": ["lmvs2", 1]})")
                                            << "Project metadata not found: ";
        // The metadata must be in a top-level object; one inside an array is not looked for.
        QTest::newRow("top level array") << QByteArray(R"([{"_meta": {}}])")
                                         << "Project metadata not found: ";
        QTest::newRow("not json") << QByteArray("lmvs2") << "Project metadata not found: ";
    }
    // Gives the project a path and notes, then opens the row's text over them. An accepted file
    // must move the path to itself without logging an error; a refused one must leave path, notes
    // and items as they were.
    void formatCheck()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, error);
        QTemporaryDir dir;
        const QString path = dir.filePath("p.lmvs2");
        QVERIFY(WriteText(path, text));
        Project project;
        // Set after the project is made, because making one clears the path.
        project.SetProjectPath(QStringLiteral("/old/project.lmvs2"));
        project.SetNotes(QStringLiteral("kept"));
        testsupport::LogCapture log;
        const bool ok = project.OpenProjectFile(path, true);
        QCOMPARE(ok, error.isEmpty());
        if (ok) {
            QCOMPARE(projectvalues::projectFilePath, path);
            QVERIFY(log.errors.isEmpty());
        } else {
            // The message ends with the file's path, so prefix and path are searched for as one
            // string.
            QVERIFY2(log.HasErrorContaining(error + path), qPrintable(log.errors.join('\n')));
            QCOMPARE(projectvalues::projectFilePath, QStringLiteral("/old/project.lmvs2"));
            QCOMPARE(project.GetNotes(), QStringLiteral("kept"));
            QCOMPARE(ItemCount(project), 3);
        }
    }

    // Three failures in a row on one project: no such file, a folder in place of a file, and a
    // truncated document. The path and the item count are checked once at the end, so they cover
    // all three.
    void missingAndDamagedFiles()
    {
        QTemporaryDir dir;
        Project saved; // a new project clears the process-wide path
        Project project;
        project.SetProjectPath(QStringLiteral("/old/project.lmvs2"));
        testsupport::LogCapture log;
        const QString missing = dir.filePath("missing.lmvs2");
        QVERIFY(!project.OpenProjectFile(missing, true));
        QVERIFY(log.HasErrorContaining("Failed to open project. File does not exist: " + missing));
        QVERIFY(!project.OpenProjectFile(dir.path(), true)); // a folder cannot be read
        QVERIFY(log.HasErrorContaining("Failed to open project file: " + dir.path()));

        // A file cut short: the parser's complaint and the metadata error.
        saved.AddFolder("A", QUuid(), false);
        saved.SetNotes(QStringLiteral("long enough to be cut"));
        const QByteArray text = SavedText(saved);
        const QString cut = dir.filePath("cut.lmvs2");
        // The brace that closes the top-level object is at the very end, so the first half can
        // never be complete JSON.
        QVERIFY(WriteText(cut, text.left(text.size() / 2)));
        // Drops the messages of the first two failures, so that the checks below can only be met
        // by this one.
        log.Clear();
        QVERIFY(!project.OpenProjectFile(cut, true));
        QVERIFY(log.HasErrorContaining("Failed to parse project file: " + cut));
        QVERIFY(log.HasErrorContaining("at offset"));
        QVERIFY(log.HasErrorContaining("Project metadata not found: " + cut));
        QCOMPARE(projectvalues::projectFilePath, QStringLiteral("/old/project.lmvs2"));
        QCOMPARE(ItemCount(project), 3);
    }

    // Only "_meta": the defaults of every project setting.
    void onlyMeta()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("p.lmvs2");
        QVERIFY(WriteText(path, Doc({})));
        // These differ from what init sets and from the 50 and 3 given to the project below.
        // Ending with 30 and 1001 therefore shows that a missing setting takes the current
        // default, and neither keeps the old value nor uses a fixed one.
        settings::defaultImageSequenceFrameRate = 30.0;
        settings::defaultTimeControlFrameOffset = 1001;
        Project project;
        project.SetImageSequenceFrameRate(50);
        project.SetTimeControlFrameOffset(3);
        project.SetNotes("old");
        // The layout is a process-wide value, not a member of the project, yet a file without a
        // viewer entry must still reset it, here from 4 to 0.
        projectvalues::storedViewerLayoutType = 4;
        QVERIFY(project.OpenProjectFile(path, true));
        QCOMPARE(project.GetImageSequenceFrameRate(), 30.0);
        QCOMPARE(project.GetTimeControlFrameOffset(), 1001);
        QCOMPARE(project.GetNotes(), QString());
        QCOMPARE(projectvalues::storedViewerLayoutType, 0);
        QCOMPARE(ItemCount(project), 3);
    }

    void projectSettings()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("p.lmvs2");
        // Two numbers lie outside their ranges and are clamped, not refused: the rate 500 becomes
        // 120 and the offset -2000000 becomes -999999.
        QVERIFY(WriteText(path, Doc(R"("_project": {"source_root_dir": "/media/root",
            "image_seq_frame_rate": 500, "time_control_frame_offset": -2000000, "notes": "n"},
            "viewer": {"layout": 3})")));
        Project project;
        // The spies must exist before the open, as the signals come during the read. One signal
        // each is expected, so listeners do not see a default before the value from the file.
        QSignalSpy rootChanged(&project, &Project::SourceRootDirPathChanged);
        QSignalSpy rateChanged(&project, &Project::ImageSequenceFrameRateChanged);
        QVERIFY(project.OpenProjectFile(path, true));
        QCOMPARE(projectvalues::projectSourceRootDirPath, QStringLiteral("/media/root"));
        QCOMPARE(rootChanged.size(), 1);
        QCOMPARE(project.GetImageSequenceFrameRate(), 120.0);
        QCOMPARE(rateChanged.size(), 1);
        QCOMPARE(project.GetTimeControlFrameOffset(), -999999);
        QCOMPARE(project.GetNotes(), QStringLiteral("n"));
        QCOMPARE(projectvalues::storedViewerLayoutType, 3);

        // Importing reads none of it.
        Project other;
        other.SetNotes("mine");
        QVERIFY(other.OpenProjectFile(path, false));
        QCOMPARE(other.GetNotes(), QStringLiteral("mine"));
        // Empty because making the second project cleared the path that the first open had stored,
        // and an import does not set it again.
        QCOMPARE(projectvalues::projectFilePath, QString());
    }

    void folders()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("p.lmvs2");
        const QUuid a = QUuid::createUuid();
        const QUuid b = QUuid::createUuid();
        // The array holds the expanded flags of PROJECT, SOURCES and TIMELINES in that order. The
        // 7 is no boolean and leaves SOURCES expanded, and the fourth flag has no folder. The
        // string "x" is passed over, the second entry with B's id is skipped, and C names a parent
        // that does not exist.
        const QByteArray body = QStringLiteral(R"("folders": [[false, 7, true, false], "x",
            {"_id": "%1", "name": "A", "expanded": true},
            {"_id": "%2", "name": "B", "parent_id": "%1"},
            {"_id": "%2", "name": "B again"},
            {"name": "C", "parent_id": "{00000000-0000-0000-0000-000000000001}"}])")
                                  .arg(projectfile::IdText(a), projectfile::IdText(b))
                                  .toUtf8();
        QVERIFY(WriteText(path, Doc(body)));
        Project project;
        // Already in PROJECT before the read, so PROJECT ends with three children, with A at index
        // 1 and C at index 2.
        project.AddTimeline("first", project.GetProjectFolder()->GetId(), false);
        testsupport::LogCapture log;
        QVERIFY(project.OpenProjectFile(path, true));
        // One warning, for the repeated id. The string entry and the unknown parent of C are
        // handled without one.
        QCOMPARE(log.warnings, QStringList{"ID already exists in project... Skipping."});
        QVERIFY(!project.GetProjectFolder()->IsExpanded());
        QVERIFY(project.GetSourcesFolder()->IsExpanded());
        QVERIFY(project.GetTimelinesFolder()->IsExpanded()); // 3 base folders only
        const QList<ProjectItem*> top = project.GetProjectFolder()->GetChildren();
        QCOMPARE(top.size(), 3);
        QCOMPARE(top[1]->GetId(), a);
        QVERIFY(project.FindFolder(a)->IsExpanded());
        QCOMPARE(project.FindFolder(b)->GetParentId(), a);
        // An entry without "expanded" gives a collapsed folder.
        QVERIFY(!project.FindFolder(b)->IsExpanded());
        QCOMPARE(top[2]->GetName(), QStringLiteral("C")); // unknown parent: PROJECT
    }

    // Viewer outputs: a missing one is output 0, the last timeline read for
    // an output wins, -1 opens nothing; a timeline id already in the tree is
    // skipped.
    void timelineOutputsAndIds()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("p.lmvs2");
        Project project;
        TimelineItem* existing = project.AddTimeline("existing", QUuid(), false);
        // By output: a has no output_id and takes 0, b asks for 1 and loses it to c, and d and e
        // ask for none with -1. The entry "dup" carries the id of the existing timeline, and the
        // number 5 is no object.
        const QByteArray body =
            QStringLiteral(R"("timelines": [{"name": "a"}, {"name": "b", "output_id": 1},
                {"name": "c", "output_id": 1}, {"name": "d", "output_id": -1},
                {"_id": "%1", "name": "dup"}, 5, {"name": "e", "index": 0, "is_default": true, "output_id": -1}])")
                .arg(projectfile::IdText(existing->GetId()))
                .toUtf8();
        QVERIFY(WriteText(path, Doc(body)));
        QSignalSpy opened(&project, &Project::OpenInViewerRequested);
        testsupport::LogCapture log;
        QVERIFY(project.OpenProjectFile(path, false));
        QCOMPARE(log.warnings, QStringList{"ID already exists in project... Skipping."});
        QStringList names;
        for (const ProjectItem* child : project.GetTimelinesFolder()->GetChildren())
            names << child->GetName();
        // Index 0 puts e in front of the timeline that was there before; the entries without an
        // index are appended in file order.
        QCOMPARE(names, (QStringList{"e", "existing", "a", "b", "c", "d"}));
        // One request per output, not per timeline: b gets no request at all, rather than being
        // opened and then replaced by c.
        QCOMPARE(opened.size(), 2);
        // The file gives these timelines no ids, so they are recognised by looking up the name of
        // the id in the signal.
        QCOMPARE(project.GetItemName(opened[0][0].toUuid()), QStringLiteral("a"));
        QCOMPARE(opened[0][1].toInt(), 0);
        QCOMPARE(project.GetItemName(opened[1][0].toUuid()), QStringLiteral("c"));
        QCOMPARE(opened[1][1].toInt(), 1);
        QCOMPARE(opened[1][2].toBool(), false);
        // The default mark is taken over even though this is an import.
        QCOMPARE(project.GetItemName(project.GetDefaultTimelineId()), QStringLiteral("e"));
    }

    // Pan, zoom and hold come back only when the settings ask for them.
    void panZoomAndHoldSettings()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("p.lmvs2");
        QVERIFY(WriteText(path, Doc(R"("timelines": [{"name": "t", "pan_zoom_enabled": true,
            "pan_interp_x": 0.5, "pan_interp_y": -2, "zoom": 2.5, "hold_annotations": true}])")));
        // Reads the same file twice, each time into a new project, so nothing from the first round
        // can pass for a restored value in the second.
        for (bool restore : {false, true}) {
            settings::restorePanZoomOnProjectLoad = restore;
            settings::restoreHoldAnnotationsOnProjectLoad = restore;
            Project project;
            QVERIFY(project.OpenProjectFile(path, true));
            const Timeline* t = project.GetTimelineItems().first()->GetTimeline();
            QCOMPARE(t->IsPanZoomEnabled(), restore);
            QCOMPARE(t->IsHoldAnnotationsEnabled(), restore);
            // The values are read in both rounds; the settings decide just the two enabled flags
            // above. The y of -2 is clamped to -1.
            QCOMPARE(t->GetPanInterpolation(), QPointF(0.5, -1.0));
            QCOMPARE(t->GetZoomFactor(), 2.5f);
        }
    }

    // Background annotations and range bookmarks of edited timelines; groups
    // for parents or clips that do not exist are dropped.
    void timelineBookmarks()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("p.lmvs2");
        const QUuid t = QUuid::createUuid();
        // The colour text has its alpha first, so #ff102030 is opaque with red 0x10, green 0x20
        // and blue 0x30.
        const QString stroke = R"({"width": 2, "color": "#ff102030", "type": 7, "path": "",
            "points": "0.1,0.2;0.3,0.4;"})";
        // Range bookmarks are read as pairs of numbers: "5,x" is dropped whole and "7,9" is kept,
        // so a bad number does not shift the pairs behind it. For clip_index -1, the entry at
        // frame 0 becomes the background annotation, while those at -3 and 1 do not replace it.
        // The group for clip 5 finds no clip, and the last two groups find no parent.
        const QByteArray body =
            QStringLiteral(R"("timelines": [{"_id": "%1", "name": "t", "range_bookmarks": "5,x,7,9"}],
            "z_bookmarks": [
              {"parent": "%1", "clip_index": -1, "frame_data": [
                 {"frame": -3, "strokes": [%2]},
                 {"frame": 0, "note": "first", "note_label": 4, "strokes": [%2, {"type": 0}]},
                 {"frame": 1, "strokes": [%2]}]},
              {"parent": "%1", "clip_index": 5, "frame_data": [{"frame": 2}]},
              {"parent": "{5a5a5a5a-0000-0000-0000-000000000000}", "frame_data": [{"frame": 1}]},
              {"parent": "nonsense", "frame_data": [{"frame": 1}]}])")
                .arg(projectfile::IdText(t), stroke)
                .toUtf8();
        QVERIFY(WriteText(path, Doc(body)));
        Project project;
        QVERIFY(project.OpenProjectFile(path, true));
        const Timeline* timeline = project.FindTimelineItem(t, false)->GetTimeline();
        const FrameBookmark* background = timeline->GetBackgroundAnnotation();
        QCOMPARE(background->note, QStringLiteral("first"));
        QCOMPARE(background->noteLabel, 4);
        // Frame 0 lists two strokes; the one that has nothing but a type is left out.
        QCOMPARE(background->strokes.size(), 1);
        QCOMPARE(background->strokes[0].color, QColor(0x10, 0x20, 0x30));
        QCOMPARE(timeline->GetRangeBookmarks().size(), 1);
        QCOMPARE(timeline->GetRangeBookmarks()[0]->startFrame, 7);
        QCOMPARE(timeline->GetRangeBookmarks()[0]->endFrame, 9);
    }

    // Importing the open file again adds nothing; folders and timelines are
    // each skipped with the warning.
    void reimportAddsNothing()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("p.lmvs2");
        Project project;
        FolderItem* a = project.AddFolder("A", QUuid(), false);
        project.AddFolder("B", a->GetId(), false);
        project.AddTimeline("t1", a->GetId(), false);
        project.AddTimeline("t2", QUuid(), false);
        // Save takes no path of its own, so the path has to be set before it.
        project.SetProjectPath(path);
        QVERIFY(project.Save());
        const QByteArray before = SavedText(project);
        testsupport::LogCapture log;
        QVERIFY(project.OpenProjectFile(path, false));
        // A, B, t1 and t2 give one warning each. The base folders are in the project too but cause
        // none.
        QCOMPARE(log.warnings.size(), 4);
        QCOMPARE(SavedText(project), before);
    }

    // Everything a project without media holds comes back, and saving the
    // opened project gives the same bytes.
    // A save writes what the file held, however far the parse of its
    // sources has got: a cut-out "to the end" stays -1, a bookmark is kept
    // or dropped by the frame count alone.
    void saveIndependentOfParseProgress_data()
    {
        // The rows hold the two unusual states. ParseState::Parsed is no row, because the test
        // saves with it first and uses the result as the reference.
        QTest::addColumn<ParseState>("state");
        QTest::newRow("announced before its flag") << ParseState::Announced;
        QTest::newRow("error after parsing") << ParseState::FailedLater;
    }
    // Opens one file in the normal state and in the row's state and wants the same bytes from both
    // saves. The normal result is checked value by value first, so that two equally wrong
    // documents cannot pass.
    void saveIndependentOfParseProgress()
    {
        QFETCH(ParseState, state);
        MediaFiles files;
        QTemporaryDir dir;
        const QString path = dir.filePath("p.lmvs2");
        // Source a has a cut-out of -1 and bookmarks at frames 3 and 30; source b has a real
        // cut-out of 10. With 24 frames, the valid ones are 0 to 23.
        QByteArray text = Doc(R"("sources": [
            {"_id": "{a1000000-0000-4000-8000-000000000001}", "path": "@A", "name": "a",
             "playback_frame": 5, "cut_in_frame": 2, "cut_out_frame": -1, "output_id": -1},
            {"_id": "{b2000000-0000-4000-8000-000000000002}", "path": "@B", "name": "b",
             "playback_frame": 6, "cut_in_frame": 0, "cut_out_frame": 10, "output_id": -1}],
            "z_bookmarks": [{"parent": "{a1000000-0000-4000-8000-000000000001}", "clip_index": 0,
                             "frame_data": [{"frame": 3}, {"frame": 30}]}])");
        // A raw string cannot take in the paths made at run time, so two markers stand in for them
        // until here.
        text.replace("@A", files.Make("a.mov").toUtf8()).replace("@B", files.Make("b.mov").toUtf8());
        QVERIFY(WriteText(path, text));

        const QByteArray parsed = SavedAfterOpen(path, ParseState::Parsed);
        const QJsonObject root = QJsonDocument::fromJson(parsed).object();
        const QJsonArray sources = root["sources"].toArray();
        QCOMPARE(sources.size(), 2);
        // The "to the end" value must not be replaced by the last frame, 23, once the length is
        // known; with a longer file in its place, the cut would then stop short.
        QCOMPARE(sources[0]["cut_out_frame"].toInt(), -1);
        QCOMPARE(sources[0]["cut_in_frame"].toInt(), 2);
        QCOMPARE(sources[0]["playback_frame"].toInt(), 5);
        QCOMPARE(sources[1]["cut_out_frame"].toInt(), 10);
        // Frame 30 lies past the 24 frames.
        QCOMPARE(root["z_bookmarks"][0]["frame_data"].toArray().size(), 1);
        // Compares the whole document, so a difference in a field not checked above also fails.
        QCOMPARE(SavedAfterOpen(path, state), parsed);
    }

    // Fills a project with values unlike the defaults, saves it, opens it in another one and saves
    // that under a second path. All three texts must be equal: the first file, the reopened
    // project and the second file.
    void roundTripWithoutMedia()
    {
        // Without these two, the pan and zoom flag and the hold flag would be read as off, and the
        // second save would differ from the first.
        settings::restorePanZoomOnProjectLoad = true;
        settings::restoreHoldAnnotationsOnProjectLoad = true;
        QTemporaryDir dir;
        const QString first = dir.filePath("first.lmvs2");
        // Declared outside the block, because the text must outlive the first project, which is
        // gone before the file is opened again.
        QByteArray written;
        {
            Project project;
            project.SetSourceRootDirPath(QStringLiteral("/root/of/media"), false);
            project.SetImageSequenceFrameRate(23.976);
            project.SetTimeControlFrameOffset(-5);
            project.SetNotes(QStringLiteral("Notes ünïcode\nline two"));
            projectvalues::storedViewerLayoutType = 3;
            project.GetTimelinesFolder()->SetExpanded(false);
            FolderItem* a = project.AddFolder("A", QUuid(), false);
            a->SetExpanded(true);
            FolderItem* b = project.AddFolder("B", a->GetId(), false);
            TimelineItem* t1 = project.AddTimeline("one", b->GetId(), false);
            TimelineItem* t2 = project.AddTimeline("two", project.GetProjectFolder()->GetId(), false);
            project.AddTimeline("three", QUuid(), false);
            project.SetDefaultTimeline(t2->GetId());
            Timeline* tl = t1->GetTimeline();
            tl->SetAudioOverrideTimelineId(t2->GetId());
            tl->SetTimeControlFrameOffsetOverride(-12, true);
            tl->SetPanZoom(true, double(0.25f), double(-0.5f), 3.5f);
            tl->SetHoldAnnotationsEnabled(true);
            tl->SetUseSourceInOutEnabled(false);
            tl->SetUseSourceAudioDelayEnabled(false);
            // Added with the later range first, so the comparison also covers the order in which
            // ranges are written.
            tl->AddRangeBookmark(10, 20);
            tl->AddRangeBookmark(3, 4);
            auto* background = new FrameBookmark();
            // One stroke for each type from 0 to 8, each with its own size, from 1.5 to 9.5, and
            // its own red, from 0 to 80, so mixed-up strokes show. The alpha of 200 must survive
            // too, and type 3 alone carries text.
            for (int type = 0; type <= 8; ++type) {
                AnnotationStroke stroke;
                stroke.type = type;
                stroke.size = 1.5f + float(type);
                stroke.color = QColor(10 * type, 20, 30, 200);
                stroke.text = type == 3 ? QStringLiteral("text ✓") : QString();
                // The fractions start as floats, so they lose nothing if they pass through float
                // precision on the way. The tiny 1e-7 checks that small numbers are not rounded to
                // zero in the text.
                stroke.points = {{double(0.1f * float(type)), double(-0.3f)}, {double(1e-7f), 2.0}};
                stroke.path.moveTo(0.1, 0.2);
                stroke.path.lineTo(0.3 * type, 0.4);
                background->strokes.append(stroke);
            }
            background->note = QStringLiteral("background note");
            background->noteLabel = 6;
            // Handed over after it is complete; the test neither changes nor deletes it from here
            // on.
            tl->SetBackgroundAnnotation(background);
            project.SetProjectPath(first);
            QVERIFY(project.Save());
            written = ReadText(first);
        }
        // The layout is process-wide and still holds 3 from above. Resetting it makes sure that
        // the 3 checked below comes from the file.
        projectvalues::storedViewerLayoutType = 0;
        Project reopened;
        QVERIFY(reopened.OpenProjectFile(first, true));
        // Compared before the second save, so a failure here points to the reading and not to the
        // writing of the file.
        QCOMPARE(SavedText(reopened), written);
        QCOMPARE(projectvalues::storedViewerLayoutType, 3);
        const QString second = dir.filePath("second.lmvs2");
        reopened.SetProjectPath(second);
        QVERIFY(reopened.Save());
        QCOMPARE(ReadText(second), written);
    }
};

// Runs without a GUI application, so no display is needed; QColor and QPainterPath are plain value
// types that work without one.
QTEST_GUILESS_MAIN(TestProjectReader)
#include "tst_projectreader.moc"
