// The project-file writer on hand-built projects: what each section holds,
// the order of entries, and saving that never leaves a damaged file.
#include "ProjectFixture.h"

#include "app/ProjectValues.h"
#include "project/ProjectFileFormat.h"
#include "timeline/Clip.h"
#include "timeline/FrameBookmark.h"
#include "timeline/Track.h"

#include "FullDisk.h"
#include "TestSupport.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace fixture;
using projectfile::IdText;

namespace {

// A fresh snapshot on each call: an object taken earlier doesn't follow later changes to the
// project, so tests that change something call this again before they compare.
QJsonObject Written(const Project& project)
{
    QJsonObject root;
    project.ToJson(root);
    return root;
}

// A source item parsed by hand with the given frame count, in the folder.
TimelineItem* AddSource(Project& project, MediaFiles& files, const QString& name,
                        const QUuid& folderId, int frames = 24)
{
    // The frame count has to be set before the item is added below, since this parser lives only
    // until the function returns.
    HandParser parser(&project);
    parser.frames = frames;
    return fixture::AddSource(project, files.Make(name), folderId);
}

// A file that can't be opened reads as empty, so a missing file and an empty one look the same
// here. Callers compare against text from a save that succeeded.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Qt Test runs each private slot as a test of its own, apart from cleanup. Every test builds its
// own Project and media, so none depends on what another left behind.
class TestProjectWriter : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this after every test, failed ones included. The path is a global that
    // outlives each Project, so without the reset it could carry over into the next test.
    void cleanup() { projectvalues::projectFilePath.clear(); }

    void emptyProject()
    {
        Project project;
        // Collapsed so that one of the three flags compared below is false and its place in the
        // array shows.
        project.GetSourcesFolder()->SetExpanded(false);
        const QJsonObject root = Written(project);
        // keys() returns the names sorted, so this checks which sections exist and not their order
        // in the text. The parentheses keep the macro from splitting the list at its commas.
        QCOMPARE(root.keys(), (QStringList{"_meta", "_project", "folders", "sources", "timelines",
                                           "viewer", "z_bookmarks"}));
        QCOMPARE(root["_meta"].toObject()["format"].toString(), QStringLiteral("lmvs2"));
        QCOMPARE(root["_meta"].toObject()["version"].toInt(), 1);
        // The first entry is a bare array of three flags, not an object. Folders added by hand
        // follow it as objects, as treeAndPositions shows.
        QCOMPARE(root["folders"].toArray(), (QJsonArray{QJsonArray{true, false, true}}));
        QVERIFY(root["sources"].toArray().isEmpty());
        QVERIFY(root["timelines"].toArray().isEmpty());
        QVERIFY(root["z_bookmarks"].toArray().isEmpty());
        // Indented with four spaces, keys ascending.
        const QByteArray text = QJsonDocument(root).toJson(QJsonDocument::Indented);
        QVERIFY(text.startsWith("{\n    \"_meta\": {\n        \"format\": \"lmvs2\","));
        // The underscore sorts before the lower-case letters, which puts _meta first, while the z_
        // prefix puts the bookmarks behind every other section.
        QVERIFY(text.indexOf("\"z_bookmarks\"") > text.indexOf("\"viewer\""));
    }

    // PROJECT { A { B }, S, T } and two sources of SOURCES at positions 3 and 1.
    void treeAndPositions()
    {
        MediaFiles files;
        Project project;
        const QUuid projectId = project.GetProjectFolder()->GetId();
        FolderItem* a = project.AddFolder("A", projectId, false);
        FolderItem* b = project.AddFolder("B", a->GetId(), false);
        b->SetExpanded(true);
        TimelineItem* s = AddSource(project, files, "s.mov", projectId);
        TimelineItem* t = project.AddTimeline("T", projectId, false);
        const QUuid sourcesId = project.GetSourcesFolder()->GetId();
        TimelineItem* s0 = AddSource(project, files, "s0.mov", sourcesId);
        TimelineItem* s1 = AddSource(project, files, "s1.mov", sourcesId);
        AddSource(project, files, "s2.mov", sourcesId);
        TimelineItem* s3 = AddSource(project, files, "s3.mov", sourcesId);
        // s1 was added second and is sent to position 1, so the expected order below is still the
        // order of adding.
        project.MoveItem(s1, sourcesId, 1, true, false);
        Q_UNUSED(s0);

        const QJsonObject root = Written(project);
        const QJsonArray folders = root["folders"].toArray();
        QCOMPARE(folders.size(), 3);
        const QJsonObject fa = folders[1].toObject();
        const QJsonObject fb = folders[2].toObject();
        // A is collapsed and sits directly in PROJECT, so neither "expanded" nor "parent_id" is
        // written. B, expanded and inside A, has both.
        QCOMPARE(fa.keys(), (QStringList{"_id", "name"}));
        QCOMPARE(fa["_id"].toString(), IdText(a->GetId()));
        QCOMPARE(fb["parent_id"].toString(), IdText(a->GetId()));
        QCOMPARE(fb["expanded"].toBool(), true);

        const QJsonArray sources = root["sources"].toArray();
        QCOMPARE(sources.size(), 5);
        // The PROJECT group comes first, then SOURCES by position.
        const QJsonObject se = sources[0].toObject();
        QCOMPARE(se["_id"].toString(), IdText(s->GetId()));
        QCOMPARE(se["parent_is_proj"].toBool(), true);
        QVERIFY(!se.contains("parent_id"));
        // Folders and items share one count within their parent: in PROJECT, A is 0, S is 1 and T
        // is 2. B doesn't count, as it lies inside A.
        QCOMPARE(se["index"].toInt(), 1);
        QStringList order;
        for (int i = 1; i < 5; ++i) {
            const QJsonObject e = sources[i].toObject();
            // An entry with neither key belongs to SOURCES. PROJECT is marked by the flag instead
            // of an id.
            QVERIFY(!e.contains("parent_id") && !e.contains("parent_is_proj"));
            // The index starts again at 0 in each folder, so array element 1, the first of
            // SOURCES, has index 0.
            QCOMPARE(e["index"].toInt(), i - 1);
            order << e["name"].toString();
        }
        QCOMPARE(order, (QStringList{"s0.mov", "s1.mov", "s2.mov", "s3.mov"}));
        Q_UNUSED(s3);

        const QJsonObject te = root["timelines"].toArray()[0].toObject();
        QCOMPARE(te["_id"].toString(), IdText(t->GetId()));
        QCOMPARE(te["parent_is_proj"].toBool(), true);
        QCOMPARE(te["index"].toInt(), 2);
        QCOMPARE(te.keys().first(), QStringLiteral("_id"));
    }

    void sourceEntry()
    {
        MediaFiles files;
        Project project;
        TimelineItem* item = AddSource(project, files, "cut.mov", QUuid(), 24);
        Source* source = item->GetSource();
        // With 24 frames numbered from 0, 23 is the last one, and a cut-out there is written as
        // -1. The later cut-out at 10 lies before the end and is written as it is.
        source->SetCutInFrame(2);
        source->SetCutOutFrame(23);
        QJsonObject entry = Written(project)["sources"].toArray()[0].toObject();
        QCOMPARE(entry["cut_out_frame"].toInt(), -1);
        QCOMPARE(entry["cut_in_frame"].toInt(), 2);
        QCOMPARE(entry["path"].toString(), source->GetAbsolutePath());
        QVERIFY(!entry.contains("range_bookmarks"));
        source->SetCutOutFrame(10);
        // Added in descending order on purpose: the text below lists the ranges by start, 1,2
        // before 3,4, as one flat list of numbers.
        item->GetTimeline()->AddRangeBookmark(3, 4);
        item->GetTimeline()->AddRangeBookmark(1, 2);
        entry = Written(project)["sources"].toArray()[0].toObject();
        QCOMPARE(entry["cut_out_frame"].toInt(), 10);
        QCOMPARE(entry["range_bookmarks"].toString(), QStringLiteral("1,2,3,4"));
        QCOMPARE(entry["output_id"].toInt(), -1);
        // An empty background record and no bookmarks: no group.
        QVERIFY(Written(project)["z_bookmarks"].toArray().isEmpty());
    }

    void frameBookmarkGroups()
    {
        MediaFiles files;
        Project project;
        TimelineItem* source = AddSource(project, files, "ten.mov", QUuid(), 10);
        Timeline* sourceTimeline = source->GetTimeline();
        // Only bookmarks at or past the frame count: a group with no entries.
        auto* late = new FrameBookmark(3);
        source->GetSourceClip()->SetFrameBookmarks({late});
        // The bookmark goes in at frame 3, inside the ten frames, and is then moved through the
        // kept pointer to 10, one past the last frame, 9. This relies on the clip holding this
        // very object: a copy would stay at 3 and be written.
        late->frame = 10;

        TimelineItem* timeline = project.AddTimeline("edit", QUuid(), false);
        // Three clips of ten frames cover timeline frames 0-9, 10-19 and 20-29. A bookmark at 12
        // therefore falls in the second clip, and its frame there is 12 - 10 = 2.
        for (int i = 0; i < 3; ++i)
            timeline->GetTimeline()->InsertClip(
                Clip::CreateCopy(source->GetSourceClip(), nullptr, false), -1);
        auto* noted = new FrameBookmark();
        noted->note = QStringLiteral("**fix**");
        noted->noteLabel = 2;
        AnnotationStroke stroke;
        stroke.points = {{0.25, -0.125}, {0.5, 0}};
        noted->strokes = {stroke};
        QVERIFY(timeline->GetTimeline()->AddFrameBookmark(12, noted) >= 0); // clip 1, frame 2
        AnnotationStroke background;
        background.type = int(AnnotationStrokeType::Rectangle);
        sourceTimeline->GetBackgroundAnnotation()->strokes.append(background);

        const QJsonObject root = Written(project);
        const QJsonArray groups = root["z_bookmarks"].toArray();
        // One group for the source's background, one for its clip and one for the timeline's
        // middle clip. The other two copies add none, although the clip they were copied from has
        // a bookmark.
        QCOMPARE(groups.size(), 3);
        const QString sourceId = IdText(source->GetId());
        QCOMPARE(groups[0]["parent"].toString(), sourceId);
        // Index -1 marks the background annotation, which belongs to no clip. It comes before the
        // groups of the same item's clips.
        QCOMPARE(groups[0]["clip_index"].toInt(), -1);
        QCOMPARE(groups[0]["frame_data"].toArray().size(), 1);
        QCOMPARE(groups[1]["parent"].toString(), sourceId);
        QCOMPARE(groups[1]["clip_index"].toInt(), 0);
        // The late bookmark is filtered out as an entry, yet the clip keeps its group.
        QVERIFY(groups[1]["frame_data"].toArray().isEmpty());
        QCOMPARE(groups[2]["parent"].toString(), IdText(timeline->GetId()));
        QCOMPARE(groups[2]["clip_index"].toInt(), 1);
        const QJsonObject entry = groups[2]["frame_data"].toArray()[0].toObject();
        QCOMPARE(entry["frame"].toInt(), 2);
        QCOMPARE(entry["note"].toString(), QStringLiteral("**fix**"));
        QCOMPARE(entry["note_label"].toInt(), 2);
        // Each point is written as x, comma, y and a closing semicolon, the last one included.
        QCOMPARE(entry["strokes"].toArray()[0].toObject()["points"].toString(),
                 QStringLiteral("0.25,-0.125;0.5,0;"));

        const QJsonObject te = root["timelines"].toArray()[0].toObject();
        const QJsonArray clips = te["tracks"].toArray()[0].toObject()["clips"].toArray();
        QCOMPARE(clips.size(), 3);
        for (const QJsonValue& clip : clips)
            QCOMPARE(clip["source_id"].toString(), sourceId);
        // Without an override the key is still there and holds the null id as text.
        QCOMPARE(te["audio_override"].toString(), IdText(QUuid()));
        QVERIFY(!te.contains("is_default")); // written only for the default timeline
        // A note-less bookmark writes no note keys.
        timeline->GetTimeline()->AddFrameBookmark(0);
        // The new bookmark at frame 0 lies in clip 0, whose group now comes before that of clip 1.
        // Group 2 is therefore the bare one, and the noted one has moved to 3. "strokes" is
        // written even when there are none.
        const QJsonObject bare = Written(project)["z_bookmarks"].toArray()[2].toObject()["frame_data"]
                                     .toArray()[0]
                                     .toObject();
        QCOMPARE(bare.keys(), (QStringList{"frame", "strokes"}));
    }

    void saveCreatesFolders()
    {
        QTemporaryDir dir;
        Project project;
        QVERIFY(!project.Save()); // no path: nothing, silently
        // Neither "one" nor "two" exists in the fresh directory, so the save has to create both.
        const QString path = dir.filePath("one/two/p.lmvs2");
        project.SetProjectPath(path);
        QVERIFY(project.Save());
        const QByteArray text = ReadAll(path);
        QJsonObject root;
        project.ToJson(root);
        QCOMPARE(text, QJsonDocument(root).toJson(QJsonDocument::Indented));
    }

    // A write that fails after the file opened leaves the old file whole and
    // no temporary file beside it; an unopenable path says so.
    void failedSaveKeepsOldFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("p.lmvs2");
        Project project;
        project.SetProjectPath(path);
        QVERIFY(project.Save());
        const QByteArray before = ReadAll(path);
        // Changes the content, so that a write that got through would show as a difference from
        // the old bytes.
        project.AddTimeline("later", QUuid(), false);
        testsupport::LogCapture log;
        // Affects one save only: the same call succeeds again further down, without any reset.
        Project::FailNextSaveWriteForTest();
        QVERIFY(!project.Save());
        QVERIFY(log.HasErrorContaining("Failed to write project file: " + path));
        QCOMPARE(ReadAll(path), before);
        // Hidden files are listed too, since a temporary file whose name starts with a dot would
        // otherwise go unnoticed.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"p.lmvs2"});
        QVERIFY(project.Save());
        QVERIFY(ReadAll(path) != before);

        // A directory can't be opened for writing, so this save fails at opening and logs a
        // different message from the failed write above.
        QVERIFY(QDir(dir.path()).mkdir("taken"));
        project.SetProjectPath(dir.filePath("taken"));
        QVERIFY(!project.Save());
        QVERIFY(log.HasErrorContaining("Failed to open project file for write: "
                                       + dir.filePath("taken")));
    }

    // A small project (well under the 16 KiB a write buffer holds) saved
    // again onto a full disk: the save says so with the system's reason and
    // the old file stays byte for byte, nothing beside it.
    void fullDiskKeepsSmallProject()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("p.lmvs2");
        Project project;
        project.SetProjectPath(path);
        QVERIFY(project.Save());
        const QByteArray before = ReadAll(path);
        for (int i = 0; i < 5; ++i)
            project.AddTimeline(QStringLiteral("later %1").arg(i), QUuid(), false);
        QJsonObject root;
        project.ToJson(root);
        const qsizetype newSize = QJsonDocument(root).toJson(QJsonDocument::Indented).size();
        // Both bounds matter. The new text must be larger than the old file to run into the limit
        // set below, and small enough to fit the write buffer whole, so that the error can appear
        // only when the buffer is flushed.
        QVERIFY2(newSize > before.size() && newSize < 16 * 1024, qPrintable(QString::number(newSize)));
        testsupport::LogCapture log;
        {
            // The limit is the size of the old file, so the longer text can't fit. It holds for
            // this block only. Going over a file size limit gives "File too large", the reason
            // expected in the log.
            const testsupport::FullDisk full{rlim_t(before.size())};
            QVERIFY(full.IsActive());
            QVERIFY(!project.Save());
        }
        QVERIFY2(log.HasErrorContaining("Failed to write project file: " + path + " (File too large)"),
                 qPrintable(log.errors.join('\n')));
        QCOMPARE(ReadAll(path), before);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"p.lmvs2"});
    }

    // Saved through links: the file at the end of the chain is replaced and
    // keeps its permissions, the links stay; a chain longer than the system
    // follows is refused, and so is a loop.
    void saveThroughLinks()
    {
        QTemporaryDir dir;
        const QString real = dir.filePath("real.lmvs2");
        {
            QFile file(real);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("{}");
        }
        QVERIFY(QFile::setPermissions(real, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                | QFileDevice::ReadGroup));
        // link1 points to the real file and each later link to the one before it, so linkN takes N
        // steps to resolve.
        QString previous = real;
        for (int i = 1; i <= 41; ++i) {
            const QString link = dir.filePath(QStringLiteral("link%1").arg(i));
            QVERIFY(QFile::link(previous, link));
            previous = link;
        }
        Project project;
        // Linux follows at most 40 links in one lookup: link40 is the longest chain that still
        // resolves, and link41 is one too many.
        project.SetProjectPath(dir.filePath("link40"));
        QVERIFY(project.Save());
        QVERIFY(ReadAll(real).contains("\"_meta\""));
        QVERIFY(QFileInfo(dir.filePath("link1")).isSymLink());
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(real).constData(), &st), 0);
        // The mask drops the file type bits and leaves the permissions: 0640 is read and write for
        // the owner and read for the group, as set above.
        QCOMPARE(st.st_mode & 07777, mode_t(0640));

        const QByteArray saved = ReadAll(real);
        // Makes the project differ from the saved text, so a refused save that wrote anyway would
        // be caught by the last comparison.
        project.AddTimeline("later", QUuid(), false);
        testsupport::LogCapture log;
        project.SetProjectPath(dir.filePath("link41"));
        QVERIFY(!project.Save());
        // A symbolic link may point to a name that doesn't exist yet, so the first half of the
        // loop can be made before the second.
        QVERIFY(QFile::link(dir.filePath("loop-b"), dir.filePath("loop-a")));
        QVERIFY(QFile::link(dir.filePath("loop-a"), dir.filePath("loop-b")));
        project.SetProjectPath(dir.filePath("loop-a"));
        QVERIFY(!project.Save());
        // One error for the chain that is too long and one for the loop, both with the same
        // wording.
        QCOMPARE(log.errors.size(), 2);
        for (const QString& error : log.errors)
            QVERIFY2(error.contains("loop of symbolic links"), qPrintable(error));
        QCOMPARE(ReadAll(real), saved);
    }
};

// Runs on QCoreApplication, so no display is needed. The moc output is included below because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestProjectWriter)
#include "tst_projectwriter.moc"
