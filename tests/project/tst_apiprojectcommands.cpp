// lmv-test-needs: audio media
// Client-API project file, source, tree and timeline commands on the real
// engine and generated media: each request's exact reply and the model it
// leaves, then a client's whole session through save and reopen.
#include "ApiFixture.h"

#include "app/FileHelpers.h"
#include "project/FolderItem.h"

#include <QDir>
#include <QJsonArray>
#include <QSet>
#include <QTemporaryDir>

using namespace fixture;

namespace {

// A successful reply is the command's own keys plus an empty "msg" and "success" true, without the
// "cmd" that a failed one carries. QJsonObject compares by key, so the order of adding doesn't
// matter.
QJsonObject Ok(QJsonObject keys = {})
{
    keys["msg"] = "";
    keys["success"] = true;
    return keys;
}

// A refusal names the command it answers. The whole object is compared, so a refused reply must
// hold exactly these three keys and no partial result.
QJsonObject Failed(const char* cmd, const QString& msg)
{
    return QJsonObject{{"cmd", cmd}, {"msg", msg}, {"success", false}};
}

// A macro, because QVERIFY2 leaves the function it stands in: inside a helper function it would
// end only the helper and the test would run on. Both arguments are copied first, so a Call passed
// in is sent once although the value is used twice. The do/while makes it one statement, which the
// unbraced for loops rely on.
#define COMPARE_REPLY(actual, expected)                                                            \
    do {                                                                                           \
        const QJsonObject a_ = (actual);                                                           \
        const QJsonObject e_ = (expected);                                                         \
        QVERIFY2(a_ == e_, QJsonDocument(a_).toJson(QJsonDocument::Compact) + " != "              \
                               + QJsonDocument(e_).toJson(QJsonDocument::Compact));               \
    } while (false)

} // namespace

// Each test builds its own ApiFixture, so model changes in one can't reach the next. What they
// share is the temporary directory, the working directory and the process settings: file names
// must therefore differ between tests, and a changed setting has to be put back.
class TestApiProjectCommands : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    // Put back in cleanupTestCase, before the destructor of dir removes the directory the tests
    // worked in.
    QString initialCwd;

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        initialCwd = QDir::currentPath();
        // Requests below use relative paths such as "saved.lmvs2". They resolve against the
        // working directory, so it has to be the temporary one for the expected absolute paths to
        // match.
        QDir::setCurrent(dir.path());
    }
    void cleanupTestCase() { QDir::setCurrent(initialCwd); }

    // Refused opens and imports come first, while the fixture's project is still in place to be
    // checked; the successful save comes last because it gives the project a path.
    void projectFiles()
    {
        ApiFixture f;
        QVERIFY(f.Start(true));
        // The file exists but holds no project, which gets past the "does not exist" answer and
        // reaches the failure of reading it.
        QFile garbage(dir.filePath("garbage.lmvs2"));
        QVERIFY(garbage.open(QIODevice::WriteOnly));
        garbage.write("not a project");
        garbage.close();
        const QString garbagePath = QFileInfo(garbage).absoluteFilePath();

        // The path was sent relative, yet the message gives it in full, resolved against the
        // working directory.
        COMPARE_REPLY(f.Call({{"cmd", "open_project"}, {"file_path", "no/such.lmvs2"}}),
                      Failed("open_project", "Project file does not exist (" + dir.filePath("no/such.lmvs2") + ")"));
        COMPARE_REPLY(f.Call({{"cmd", "open_project"}, {"file_path", "garbage.lmvs2"}}),
                      Failed("open_project", "Failed to open project (" + garbagePath
                                                 + "). See log for details."));
        COMPARE_REPLY(f.Call({{"cmd", "import_project"}, {"file_path", garbagePath}}),
                      Failed("import_project", "Failed to open project (" + garbagePath
                                                   + "). See log for details."));
        QVERIFY(f.project->FindSourceItem(f.sourceA)); // the open project stays

        // Busy: an open macro keeps the project.
        f.manager->BeginUndoMacro("held");
        // The garbage path tells the two refusals apart: open and import answered it with "Failed
        // to open project" above, so "Project is busy." here shows that the busy check comes
        // before the file is read.
        for (const char* cmd : {"new_project", "open_project", "import_project"})
            COMPARE_REPLY(f.Call({{"cmd", cmd}, {"file_path", garbagePath}}),
                          Failed(cmd, "Project is busy."));
        f.manager->EndUndoMacro();

        // The project has never been saved and the request gives no path, hence the empty
        // parentheses in the message.
        COMPARE_REPLY(f.Call({{"cmd", "save_project"}}),
                      Failed("save_project", "Save project failed (). See log for details."));
        // The failed save must not leave a path behind, or a later save without "file_path" would
        // have somewhere to write.
        QCOMPARE(FileHelpers::GetProjectFilePath(), QString());
        COMPARE_REPLY(f.Call({{"cmd", "save_project"}, {"file_path", "saved.lmvs2"}}), Ok());
        // Saved under a relative name, reported as an absolute path, so the project's path no
        // longer depends on the working directory.
        COMPARE_REPLY(f.Call({{"cmd", "get_project_path"}}),
                      Ok({{"project_path", dir.filePath("saved.lmvs2")}}));
        // The save marks the current undo position as the clean one.
        QVERIFY(f.manager->IsClean());
        f.TearDown();
    }

    // A path whose links loop: the save is refused and the open says what
    // the path is rather than that nothing is there.
    void linkLoopIsNamed()
    {
        ApiFixture f;
        QVERIFY(f.Start(true));
        const QString a = dir.filePath("loop-a.lmvs2");
        // QFile::link takes the target first and the link's name second. This makes loop-a point
        // at loop-b, which doesn't exist yet; the next line makes loop-b point back at loop-a and
        // closes the loop.
        QVERIFY(QFile::link(dir.filePath("loop-b.lmvs2"), a));
        QVERIFY(QFile::link(a, dir.filePath("loop-b.lmvs2")));
        const QJsonObject saved = f.Call({{"cmd", "save_project"}, {"file_path", a}});
        // The default of true makes a reply without a "success" key fail here; with the usual
        // default of false it would pass as a refusal.
        QVERIFY(!saved.value("success").toBool(true));
        // The words in the last parentheses are the system's own text for the ELOOP error, so this
        // comparison depends on the platform's wording.
        COMPARE_REPLY(f.Call({{"cmd", "open_project"}, {"file_path", a}}),
                      Failed("open_project", "Project file cannot be opened (" + a
                                                 + "): it is a loop of symbolic links or a chain longer "
                                                   "than the system follows (Too many levels of symbolic links)"));
        // The refused save must leave the link itself alone; writing a new file and renaming it
        // over the path would have replaced it with a regular file.
        QVERIFY(QFileInfo(a).isSymLink());
        f.TearDown();
    }

    // An undo that reads its sources back runs events while the clips are
    // still out of their timeline: a client's save, rename or read arriving
    // then is answered busy, and the file keeps the whole project.
    void busyWhileUndoReadsSourcesBack()
    {
        ApiFixture f;
        QVERIFY(f.Start(true));
        const Watchdog watchdog;
        const QString path = dir.filePath("undo.lmvs2");
        // Saving first gives the project a file with known contents, against which a save slipping
        // through during the undo would show.
        COMPARE_REPLY(f.Call({{"cmd", "save_project"}, {"file_path", path}}), Ok());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Compared byte for byte after the undo. A save made in the middle of it would write the
        // timeline without its clips.
        const QByteArray before = file.readAll();
        file.close();

        QSet<QUuid> folders;
        QSet<QUuid> timelines;
        // All three clips of the timeline come from these two sources, so deleting both empties it
        // and the undo has to read both back.
        QSet<QUuid> sources{f.sourceA, f.sourceB};
        f.manager->DeleteProjectItems(folders, timelines, sources);
        QCOMPARE(f.TimelineOf(f.timeline1)->GetClipCount(), 0);

        const QString timelineId = ApiFixture::Id(f.timeline1);
        // The order counts: entries 0 (save) and 1 (rename) are sent again by index once the undo
        // is over. The list mixes commands that write with ones that only read, as both must be
        // refused.
        const QList<QJsonObject> requests{
            {{"cmd", "save_project"}, {"file_path", path}},
            {{"cmd", "update"}, {"object", QJsonObject{{"id", timelineId}, {"name", "Renamed"}}}},
            {{"cmd", "get_timeline_elements"}, {"timeline_id", timelineId}},
            {{"cmd", "get_sources"}}};
        QList<QJsonObject> replies;
        // Sent when the undo asks for its first source to be read again,
        // and answered inside its wait.
        connect(
            f.project, &Project::ParseSourceRequested, this,
            [&] {
                // The direct connection runs this inside the signal's emission, so while Undo is
                // still on the stack. The single shot keeps a second source's signal from sending
                // the requests again. Replies are only collected: a failed check in here would
                // leave the lambda, not the test.
                for (const QJsonObject& request : requests)
                    replies.append(f.Call(request));
            },
            Qt::ConnectionType(Qt::DirectConnection | Qt::SingleShotConnection));
        f.manager->Undo();
        // Needed before the loop, which runs over the replies: had the signal never come, the list
        // would be empty and the loop would pass without checking anything.
        QCOMPARE(replies.size(), requests.size());
        for (qsizetype i = 0; i < replies.size(); ++i)
            COMPARE_REPLY(replies[i], Failed(qPrintable(requests[i]["cmd"].toString()),
                                             "Project is busy."));
        // Answering requests in the middle must not disturb the undo: all three clips are back.
        QCOMPARE(f.TimelineOf(f.timeline1)->GetClipCount(), 3);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
        file.close();

        // Once the undo is over the same requests are served, whole.
        COMPARE_REPLY(f.Call(requests[0]), Ok());
        // The rename follows the save on purpose. The file must then still say "Edit" while the
        // model says "Renamed", which proves that the file checked below is the one written by
        // requests[0].
        QVERIFY(f.Call(requests[1]).value("success").toBool());
        // If the file can't be opened the lambda gives an empty array, which parses to an empty
        // object; the timeline is then not found and the test fails below.
        const QJsonObject saved = QJsonDocument::fromJson([&] {
                                      QFile again(path);
                                      return again.open(QIODevice::ReadOnly) ? again.readAll()
                                                                             : QByteArray();
                                  }()).object();
        // Without this flag a file that lacks the timeline would skip every check in the loop and
        // pass.
        bool found = false;
        for (const QJsonValue& timeline : saved["timelines"].toArray()) {
            if (timeline["_id"].toString() != timelineId)
                continue;
            found = true;
            QCOMPARE(timeline["name"].toString(), QStringLiteral("Edit"));
            // The save after the undo holds the complete timeline, not the emptied one that
            // existed while the sources were being read.
            QCOMPARE(timeline["tracks"][0]["clips"].toArray().size(), 3);
        }
        QVERIFY(found);
        QCOMPARE(f.project->FindTimelineItem(f.timeline1, false)->GetName(), QStringLiteral("Renamed"));
        f.TearDown();
    }

    // Tests how "empty" and the default timeline setting work together: "empty" wins over the
    // setting, and without it the setting decides.
    void newProject()
    {
        ApiFixture f;
        QVERIFY(f.Start(true));
        // The setting is global to the process, so the old value is kept and restored at the end
        // for the tests that follow.
        const bool addDefault = settings::addDefaultTimeline;
        settings::addDefaultTimeline = true;
        COMPARE_REPLY(f.Call({{"cmd", "new_project"}, {"empty", true}}), Ok());
        // No timeline although the setting is on, because the request asked for an empty project.
        QCOMPARE(f.Call({{"cmd", "get_timelines"}}).value("timelines").toArray().size(), 0);
        COMPARE_REPLY(f.Call({{"cmd", "new_project"}}), Ok());
        const QJsonArray timelines = f.Call({{"cmd", "get_timelines"}}).value("timelines").toArray();
        QCOMPARE(timelines.size(), 1);
        QCOMPARE(timelines.first()["name"].toString(), QStringLiteral("Default Timeline"));
        // The timeline made with the project is also registered as its default, and both commands
        // give the same view of it.
        COMPARE_REPLY(f.Call({{"cmd", "get_default_timeline"}}), Ok({{"timeline", timelines.first()}}));
        settings::addDefaultTimeline = addDefault;
        f.TearDown();
    }

    // Imports and replacements of media. Each refused request is followed by a look at the model,
    // which must be as it was.
    void sources()
    {
        ApiFixture f;
        QVERIFY(f.Start(true));
        Project* project = f.manager->GetProject();
        const int before = project->GetSourceItems().size();
        const QString timelines = ApiFixture::Id(f.manager->GetTimelinesFolderId());
        const QString sourcesFolder = ApiFixture::Id(f.manager->GetSourcesFolderId());

        // Unlike open_project, the message repeats the path just as the client sent it.
        COMPARE_REPLY(f.Call({{"cmd", "import_file"}, {"file_path", "nope.mp4"}}),
                      Failed("import_file", "Failed to create source for file (nope.mp4)"));
        QCOMPARE(project->GetSourceItems().size(), before);

        // The TIMELINES folder can't hold a source. The import doesn't fail over that: the source
        // lands in the SOURCES folder, as the check of "parent_id" shows.
        const QJsonObject movie = f.Call({{"cmd", "import_file"},
                                          {"file_path", testsupport::MediaPath("h264_gop24.mp4")},
                                          {"name", "Movie"},
                                          {"parent_id", timelines}});
        QVERIFY(movie.value("success").toBool());
        const QJsonObject source = movie.value("source").toObject();
        QCOMPARE(source.value("parent_id").toString(), sourcesFolder);
        QCOMPARE(source.value("name").toString(), QStringLiteral("Movie"));
        QCOMPARE(project->GetSourceItems().size(), before + 1);
        // The reply carries the same view that the project gives of the item, so a client needn't
        // ask for it again.
        QCOMPARE(source, project->ItemToJson(QUuid::fromString(source.value("id").toString())));

        // The run of # stands for the digits of the frame number, so the whole series of files
        // becomes one source.
        const QString sequence = testsupport::MediaDir() + "/seq/img.####.png";
        const QJsonObject frames =
            f.Call({{"cmd", "import_file"}, {"file_path", sequence}}).value("source").toObject();
        QVERIFY(f.manager->IsImageSequenceSource(QUuid::fromString(frames.value("id").toString())));

        // The id is real but belongs to a timeline, so the lookup among sources must fail rather
        // than take just any item.
        const QString timelineId = ApiFixture::Id(f.timeline1);
        COMPARE_REPLY(f.Call({{"cmd", "replace_source"}, {"source_id", timelineId}, {"file_path", sequence}}),
                      Failed("replace_source", "Source not found (" + timelineId + ")"));
        const QString sourceC = ApiFixture::Id(f.sourceC);
        COMPARE_REPLY(f.Call({{"cmd", "replace_source"}, {"source_id", sourceC}, {"file_path", "gone.mp4"}}),
                      Failed("replace_source", "Invalid file path (gone.mp4)"));
        // A refused replacement keeps the old path. The next request then changes the path under
        // the same source id.
        QCOMPARE(f.manager->GetSourcePath(f.sourceC), testsupport::MediaPath("h264_gop24.mp4"));
        COMPARE_REPLY(f.Call({{"cmd", "replace_source"}, {"source_id", sourceC},
                              {"file_path", testsupport::MediaPath("h264_gop24.ts")}}),
                      Ok());
        QCOMPARE(f.manager->GetSourcePath(f.sourceC), testsupport::MediaPath("h264_gop24.ts"));
        f.TearDown();
    }

    // One project goes through all the steps, and later ones build on earlier ones: folder B is
    // moved into folder A before folder A is removed, and the clip order at the end depends on the
    // insert and the removal before it.
    void treeCommands()
    {
        ApiFixture f;
        QVERIFY(f.Start(true));
        Project* project = f.manager->GetProject();
        const QString a = ApiFixture::Id(f.sourceA);
        const QString folderA = ApiFixture::Id(f.folderA);
        const QString base = ApiFixture::Id(f.manager->GetProjectFolderId());
        const QString sources = ApiFixture::Id(f.manager->GetSourcesFolderId());
        const QString timelines = ApiFixture::Id(f.manager->GetTimelinesFolderId());
        // A fresh random id is well formed but belongs to no item, which separates "not found"
        // from "invalid".
        const QString unknown = ApiFixture::Id(QUuid::createUuid());

        // Inner sits inside folder A, so that a refusal below can try to move folder A into its
        // own child.
        const QJsonObject folder =
            f.Call({{"cmd", "add_folder"}, {"name", "Inner"}, {"parent_id", folderA}}).value("folder").toObject();
        QCOMPARE(folder.value("parent_id").toString(), folderA);
        const QString inner = folder.value("id").toString();
        const QJsonObject timeline = f.Call({{"cmd", "add_timeline"}, {"name", "Cut"}}).value("timeline").toObject();
        QCOMPARE(timeline.value("name").toString(), QStringLiteral("Cut"));
        // Without a "parent_id" a new timeline goes into the TIMELINES folder.
        QCOMPARE(timeline.value("parent_id").toString(), timelines);

        auto update = [&](QJsonObject object) {
            return f.Call({{"cmd", "update"}, {"object", object}});
        };
        // Refusals, none of which may change the tree. Source A is in use by clips, so its removal
        // needs "force". The last two rows would each put a folder beneath itself: folder A into
        // its child Inner, and the project folder into folder A.
        const QList<QPair<QJsonObject, QJsonObject>> refusals = {
            {{{"cmd", "remove"}}, Failed("remove", "\"id\" invalid")},
            {{{"cmd", "remove"}, {"id", unknown}}, Failed("remove", "Invalid id (" + unknown + ")")},
            {{{"cmd", "remove"}, {"id", base}}, Failed("remove", "Base folders cannot be removed.")},
            {{{"cmd", "remove"}, {"id", a}},
             Failed("remove", "Source exists in timelines. Use \"force\" flag to remove.")},
            {{{"cmd", "update"}}, Failed("update", "\"object\" invalid")},
            {{{"cmd", "update"}, {"object", QJsonObject{{"name", "x"}}}}, Failed("update", "Invalid id")},
            {{{"cmd", "update"}, {"object", QJsonObject{{"id", unknown}}}},
             Failed("update", "Object not found (" + unknown + ")")},
            {{{"cmd", "update"}, {"object", QJsonObject{{"id", folderA}, {"parent_id", sources}}}},
             Failed("update", "The SOURCES folder cannot be the parent of a timeline or folder.")},
            {{{"cmd", "update"}, {"object", QJsonObject{{"id", a}, {"parent_id", timelines}}}},
             Failed("update", "The TIMELINES folder cannot be the parent of a source or folder.")},
            {{{"cmd", "update"}, {"object", QJsonObject{{"id", folderA}, {"parent_id", inner}}}},
             Failed("update", "Invalid parent (" + inner + ")")},
            {{{"cmd", "update"}, {"object", QJsonObject{{"id", base}, {"parent_id", folderA}}}},
             Failed("update", "Invalid parent (" + folderA + ")")},
        };
        for (const auto& [request, expected] : refusals)
            COMPARE_REPLY(f.Call(request), expected);
        // Two of the refused updates tried to move folder A; it must still be directly in the
        // project folder.
        QCOMPARE(project->FindFolder(f.folderA)->GetParentId(), f.manager->GetProjectFolderId());

        // A rename alone keeps the playhead, the range and the in/out use.
        Timeline* edit = f.TimelineOf(f.timeline1);
        // Distinct values set straight on the timeline, so that an update writing defaults for
        // keys the client left out would show.
        edit->SetPlaybackRange(3, 9);
        edit->SetPlaybackFrame(5);
        edit->SetUseSourceInOutEnabled(true);
        const QJsonObject renamed = update({{"id", ApiFixture::Id(f.timeline1)}, {"name", "Renamed"}});
        QVERIFY(renamed.value("success").toBool());
        QCOMPARE(edit->GetPlaybackRangeStartFrame(), 3);
        QCOMPARE(edit->GetPlaybackRangeEndFrame(), 9);
        QCOMPARE(edit->GetPlaybackFrame(), 5);
        QVERIFY(edit->IsUseSourceInOutEnabled());
        QCOMPARE(renamed.value("updated").toObject().value("name").toString(), QStringLiteral("Renamed"));

        // Given values apply, in time-control numbering.
        f.manager->SetTimeControlFrameOffset(100);
        // The offset is 100, so frame 104 means timeline frame 4 and range end 120 means 20. The
        // range start isn't given and must stay at 3.
        QVERIFY(update({{"id", ApiFixture::Id(f.timeline1)}, {"playback_frame", 104},
                        {"range_end_frame", 120}, {"use_source_in_outs", false}})
                    .value("success").toBool());
        QCOMPARE(edit->GetPlaybackFrame(), 4);
        QCOMPARE(edit->GetPlaybackRangeStartFrame(), 3);
        QCOMPARE(edit->GetPlaybackRangeEndFrame(), 20);
        QVERIFY(!edit->IsUseSourceInOutEnabled());

        // Moves: a source into SOURCES, a folder at a clamped index.
        QVERIFY(update({{"id", a}, {"parent_id", sources}}).value("success").toBool());
        QCOMPARE(project->FindItem(f.sourceA)->GetParentId(), f.manager->GetSourcesFolderId());
        QVERIFY(update({{"id", ApiFixture::Id(f.folderB)}, {"parent_id", folderA}, {"parent_index", 99}})
                    .value("success").toBool());
        const FolderItem* target = project->FindFolder(f.folderA);
        // Folder A already holds Inner and index 99 is far past its end, so folder B becomes the
        // last child.
        QCOMPARE(target->GetChildren().last()->GetId(), f.folderB);

        // Clips in and out.
        const QString t1 = ApiFixture::Id(f.timeline1);
        // Read before the steps run, so the rows below use the count from before the insert, which
        // is 3.
        const int clips = edit->GetClipCount();
        // The rows run in order on one timeline. The insert raises the count from 3 to 4, so valid
        // indexes are then 0 to 3 and the refused removal at clips + 1 = 4 is the first one out of
        // range.
        const QList<QPair<QJsonObject, QJsonObject>> clipSteps = {
            {{{"cmd", "insert_element_in_timeline"}, {"timeline_id", t1}},
             Failed("insert_element_in_timeline", "\"source_id\" invalid")},
            {{{"cmd", "insert_element_in_timeline"}, {"source_id", a}},
             Failed("insert_element_in_timeline", "\"timeline_id\" invalid")},
            {{{"cmd", "insert_element_in_timeline"}, {"source_id", t1}, {"timeline_id", t1}},
             Failed("insert_element_in_timeline", "Source not found (" + t1 + ")")},
            {{{"cmd", "insert_element_in_timeline"}, {"source_id", a}, {"timeline_id", a}},
             Failed("insert_element_in_timeline", "Timeline not found (" + a + ")")},
            {{{"cmd", "insert_element_in_timeline"}, {"source_id", a}, {"timeline_id", t1}, {"index", clips + 1}},
             Failed("insert_element_in_timeline", QString("Index out of range (%1)").arg(clips + 1))},
            {{{"cmd", "insert_element_in_timeline"}, {"source_id", ApiFixture::Id(f.sourceC)},
              {"timeline_id", t1}, {"index", 0}},
             Ok()},
            {{{"cmd", "remove_element_from_timeline"}, {"timeline_id", t1}, {"index", clips + 1}},
             Failed("remove_element_from_timeline", QString("Index out of range (%1)").arg(clips + 1))},
            {{{"cmd", "remove_element_from_timeline"}, {"timeline_id", a}, {"index", 0}},
             Failed("remove_element_from_timeline", "Timeline not found (" + a + ")")},
            {{{"cmd", "remove_element_from_timeline"}, {"timeline_id", t1}, {"index", 1}}, Ok()},
        };
        for (const auto& [request, expected] : clipSteps)
            COMPARE_REPLY(f.Call(request), expected);
        QStringList elements;
        for (const QJsonValue value :
             f.Call({{"cmd", "get_timeline_elements"}, {"timeline_id", t1}}).value("sources").toArray())
            elements << value["id"].toString();
        // The timeline starts as A, B, A. Inserting C at 0 gives C, A, B, A, and removing index 1
        // leaves C, B, A.
        QCOMPARE(elements, (QStringList{ApiFixture::Id(f.sourceC), ApiFixture::Id(f.sourceB), a}));

        // The default timeline: any id but a source's.
        COMPARE_REPLY(f.Call({{"cmd", "set_default_timeline"}, {"id", a}}),
                      Failed("set_default_timeline", "Invalid timeline id (" + a + ")"));
        COMPARE_REPLY(f.Call({{"cmd", "set_default_timeline"}, {"id", t1}}), Ok());
        COMPARE_REPLY(f.Call({{"cmd", "get_default_timeline"}}),
                      Ok({{"timeline", project->ItemToJson(f.timeline1)}}));
        // An id that belongs to nothing is accepted, and reading the default back then gives an
        // empty object instead of an error.
        COMPARE_REPLY(f.Call({{"cmd", "set_default_timeline"}, {"id", unknown}}), Ok());
        COMPARE_REPLY(f.Call({{"cmd", "get_default_timeline"}}), Ok({{"timeline", QJsonObject()}}));

        // Removal: a used source with "force" takes its clips along; a
        // folder goes with its contents.
        COMPARE_REPLY(f.Call({{"cmd", "remove"}, {"id", a}, {"force", true}}), Ok());
        QVERIFY(!project->FindItem(f.sourceA));
        // C, B, A loses the one clip that used source A, which leaves two.
        QCOMPARE(edit->GetClipCount(), 2);
        COMPARE_REPLY(f.Call({{"cmd", "remove"}, {"id", folderA}}), Ok());
        QVERIFY(!project->FindItem(f.folderA));
        // Folder B went along because it was moved into folder A above.
        QVERIFY(!project->FindItem(f.folderB));
        COMPARE_REPLY(f.Call({{"cmd", "remove"}, {"id", ApiFixture::Id(f.timeline2)}}), Ok());
        QVERIFY(!project->FindItem(f.timeline2));
        f.TearDown();
    }

    // A client's session: a new project, three kinds of media, a timeline
    // built from them, a rename, then save, a new project and reopen.
    void clientSession()
    {
        ApiFixture f;
        QVERIFY(f.Start(false));
        // The frames are copied under another name into a folder of their own, so the sequence has
        // exactly these five files.
        QDir shots(dir.filePath("shots"));
        QVERIFY(shots.mkpath("."));
        for (int i = 1; i <= 5; ++i)
            QVERIFY(QFile::copy(testsupport::MediaPath(QString("seq/img.%1.png").arg(i, 4, 10, QChar('0'))),
                                shots.filePath(QString("shot.%1.png").arg(i, 4, 10, QChar('0')))));

        COMPARE_REPLY(f.Call({{"cmd", "new_project"}, {"empty", true}}), Ok());
        // Filled in import order: 0 is the movie, 1 the image sequence, 2 the sound file. Only the
        // first two go into the timeline.
        QStringList ids;
        for (const QString& path : {testsupport::MediaPath("av_h264_aac.mp4"),
                                    shots.filePath("shot.####.png"),
                                    testsupport::MediaPath("tone_48k_stereo.wav")}) {
            const QJsonObject reply = f.Call({{"cmd", "import_file"}, {"file_path", path}});
            QVERIFY2(reply.value("success").toBool(), qPrintable(path));
            ids << reply.value("source").toObject().value("id").toString();
        }
        const QString timeline =
            f.Call({{"cmd", "add_timeline"}, {"name", "Review"}}).value("timeline").toObject().value("id").toString();
        for (const QString& id : {ids[0], ids[1]})
            COMPARE_REPLY(f.Call({{"cmd", "insert_element_in_timeline"}, {"source_id", id},
                                  {"timeline_id", timeline}}),
                          Ok());
        QVERIFY(f.Call({{"cmd", "update"}, {"object", QJsonObject{{"id", timeline}, {"range_start_frame", 2},
                                                                   {"range_end_frame", 30}}}})
                    .value("success").toBool());
        // Frame 4 lies inside the range 2 to 30 and frame 40 beyond it.
        QVERIFY(f.Call({{"cmd", "create_bookmarks"}, {"id", timeline}, {"frames", QJsonArray{4, 40}}})
                    .value("success").toBool());
        // Notes are keyed by frame number as text, as JSON keys have to be strings; "4" is the
        // first of the two bookmarks.
        QVERIFY(f.Call({{"cmd", "add_notes"}, {"id", timeline}, {"notes", QJsonObject{{"4", "fix *this*"}}}})
                    .value("success").toBool());
        const QJsonObject renamed =
            f.Call({{"cmd", "update"}, {"object", QJsonObject{{"id", timeline}, {"name", "Final"}}}})
                .value("updated").toObject();
        // The rename sends no range, so the values set earlier must come back unchanged.
        QCOMPARE(renamed.value("range_start_frame").toInt(), 2);
        QCOMPARE(renamed.value("range_end_frame").toInt(), 30);

        // The base folders are made anew with each project: parents are compared by name.
        auto withoutParents = [](QJsonObject reply) {
            QJsonArray items;
            for (const QJsonValue value : reply.value("timelines").toArray()) {
                QJsonObject item = value.toObject();
                // Only this key is dropped; ids, names and frames are still compared after the
                // reopen. The reply is taken by value, so the caller's copy stays whole.
                item.remove("parent_id");
                items.append(item);
            }
            reply["timelines"] = items;
            return reply;
        };
        // Taken before the save, as the reference for what the reopened project must give.
        const QJsonObject timelines = withoutParents(f.Call({{"cmd", "get_timelines"}}));
        const QJsonObject bookmarks = f.Call({{"cmd", "get_bookmarks"}});
        QCOMPARE(timelines.value("timelines").toArray().size(), 1);
        // The note was sent as Markdown, "fix *this*", and this command returns it as plain text.
        QCOMPARE(bookmarks.value("bookmarks").toArray().first()["notes"].toObject(),
                 (QJsonObject{{"4", "fix this"}}));

        COMPARE_REPLY(f.Call({{"cmd", "save_project"}, {"file_path", dir.filePath("session.lmvs2")}}), Ok());
        // An empty project in between makes sure that what is read after the reopen comes from the
        // file and not from the model still in memory.
        COMPARE_REPLY(f.Call({{"cmd", "new_project"}, {"empty", true}}), Ok());
        QVERIFY(f.Call({{"cmd", "get_timelines"}}).value("timelines").toArray().isEmpty());
        COMPARE_REPLY(f.Call({{"cmd", "open_project"}, {"file_path", dir.filePath("session.lmvs2")}}), Ok());
        QCOMPARE(withoutParents(f.Call({{"cmd", "get_timelines"}})), timelines);
        // Bookmarks carry their timeline's id, so equality also shows that ids survive the save
        // and reopen.
        QCOMPARE(f.Call({{"cmd", "get_bookmarks"}}), bookmarks);
        QVERIFY(f.manager->IsClean());
        f.TearDown();
    }
};

QTEST_MAIN(TestApiProjectCommands)
#include "tst_apiprojectcommands.moc"
