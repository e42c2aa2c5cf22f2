// lmv-test-needs: audio media
// The project manager's operations end to end, headless on the real engine
// and generated media: imports (grouped, per file with Ctrl+Alt, audio
// only), pictures reaching output 0, timelines built from sources,
// bookmarks, notes and annotations, save and reopen, undo and redo chains
// back to the empty project and forward again, deletions as single steps,
// and project changes refused or failing without touching the open project.
#include "ManagerFixture.h"

#include "app/ProjectValues.h"
#include "project/FolderItem.h"
#include "timeline/RangeBookmark.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWindow>
#include <QtTest>

#include <functional>
#include <optional>

using namespace fixture;

namespace {

// The first frames of the generated PNG sequence, as separate files.
QStringList SequenceFiles(int count)
{
    QStringList files;
    for (int i = 1; i <= count; ++i)
        files << testsupport::MediaPath(QStringLiteral("seq/img.%1.png").arg(i, 4, 10, QChar('0')));
    return files;
}

// The first line where two snapshots differ, with its neighbours, so a
// failing comparison says where.
QByteArray FirstDifference(const QByteArray& actual, const QByteArray& expected)
{
    const QList<QByteArray> a = actual.split('\n');
    const QList<QByteArray> e = expected.split('\n');
    for (qsizetype i = 0; i < std::max(a.size(), e.size()); ++i)
        if (a.value(i) != e.value(i)) {
            QByteArray text;
            for (qsizetype j = std::max<qsizetype>(0, i - 6); j <= i + 2; ++j)
                text += "\n" + QByteArray::number(j) + ": " + a.value(j) + "  |  " + e.value(j);
            return text;
        }
    return QByteArray();
}

#define COMPARE_SNAPSHOT(actual, expected)                                                         \
    do {                                                                                           \
        const QByteArray difference = FirstDifference(actual, expected);                           \
        QVERIFY2(difference.isEmpty(), difference.constData());                                    \
    } while (false)

} // namespace

class TestProjectManagerFacade : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ProjectManager> manager;
    QWindow keyWindow; // receives the simulated modifier keys
    QTemporaryDir dir;

    Project* P() const { return manager->GetProject(); }
    AvManager* Engine() const { return manager->GetAvManager(); }
    QUndoStack* Stack() const { return manager->GetUndoStack(); }

    Timeline* TimelineOf(const QUuid& id) const
    {
        const TimelineItem* item = manager->FindTimelineItem(id);
        return item ? item->GetTimeline() : nullptr;
    }

    QUuid ShownIn(int output) const
    {
        const TimelineItem* item = P()->FindItemByOutputId(output);
        return item ? item->GetId() : QUuid();
    }

    QByteArray Snapshot() const
    {
        WaitForParsedSources(*P());
        QByteArray text = SavedText(*P());
        for (int output = 0; output < AvManager::maxOutputs; ++output)
            text += "\noutput " + QByteArray::number(output) + ": " + ShownIn(output).toByteArray();
        return text;
    }

    // Imports into output 0 (one output, no play), grouped; returns the ids
    // of the new sources in folder order.
    QList<QUuid> Import(const QStringList& paths, int firstOutput = 0, int outputCount = 1,
                        bool group = true)
    {
        const Watchdog watchdog;
        const QList<QUuid> before = P()->GetSourcesFolder()->GetAllIds();
        manager->ImportFiles(paths, QUuid(), -1, firstOutput, outputCount, false, QUuid(), -1,
                             group);
        QList<QUuid> ids;
        for (const ProjectItem* item : P()->GetSourcesFolder()->GetChildren())
            if (!before.contains(item->GetId()))
                ids << item->GetId();
        return ids;
    }

    QUuid ImportOne(const QString& mediaName, int output = -1)
    {
        const QList<QUuid> ids = Import({testsupport::MediaPath(mediaName)}, output, 1);
        return ids.isEmpty() ? QUuid() : ids.first();
    }

    void SetModifiers(Qt::KeyboardModifiers modifiers)
    {
        // Release everything, then press the asked modifiers.
        QTest::keyRelease(&keyWindow, Qt::Key_A, QGuiApplication::keyboardModifiers());
        if (modifiers != Qt::NoModifier)
            QTest::keyPress(&keyWindow, Qt::Key_A, modifiers);
    }

    // Records from its making whether the output has received a picture of
    // the size, so that a picture delivered while the step that asks for it
    // still runs (an import waits for its parses in an event loop) counts.
    class PictureWatch
    {
    public:
        PictureWatch(AvManager* engine, int output, QSize size)
            : connection(QObject::connect(
                  engine, &AvManager::VideoFrameChanged,
                  [this, output, size](int outputId, VideoFramePtr frame, VideoFramePtr,
                                       VideoFramePtr) {
                      arrived = arrived
                                || (outputId == output && frame && !frame->isEmpty
                                    && QSize(frame->width, frame->height) == size);
                  }))
        {
        }
        ~PictureWatch() { QObject::disconnect(connection); }
        PictureWatch(const PictureWatch&) = delete;
        PictureWatch& operator=(const PictureWatch&) = delete;

        bool Arrived()
        {
            return QTest::qWaitFor([this] { return arrived; }, 20000);
        }

    private:
        bool arrived = false;
        QMetaObject::Connection connection;
    };

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        keyWindow.show();
        QVERIFY(QTest::qWaitForWindowExposed(&keyWindow));
    }

    void init()
    {
        settings::projectUndoEnabled = true;
        settings::addDefaultTimeline = true;
        settings::activateDefaultTimeline = true;
        settings::resizeToFit = false;
        SetModifiers(Qt::NoModifier);
        manager = std::make_unique<ProjectManager>();
        QVERIFY(manager->NewProject(true));
    }

    void cleanup()
    {
        SetModifiers(Qt::NoModifier);
        const Watchdog watchdog;
        manager.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The default timeline is made, shown in output 0 and not undoable;
    // without it the project only says it changed.
    void newProject()
    {
        const QUuid id = manager->GetDefaultTimelineId();
        QVERIFY(!id.isNull());
        QCOMPARE(P()->GetItemName(id), QStringLiteral("Default Timeline"));
        QCOMPARE(ShownIn(0), id);
        QCOMPARE(Stack()->count(), 0);
        QCOMPARE(manager->GetDefaultTimelineClipCount(), 0);

        settings::addDefaultTimeline = false;
        QPointer<Project> old = P();
        QSignalSpy updated(manager.get(), &ProjectManager::ProjectUpdated);
        QVERIFY(manager->NewProject(true));
        QVERIFY(P() != old);
        QCOMPARE(updated.count(), 1);
        QVERIFY(manager->GetDefaultTimelineId().isNull());
        QCOMPARE(manager->GetDefaultTimelineClipCount(), -1);
        QVERIFY(!Engine()->GetDecodingTimeline(0));
        QVERIFY(old); // not under the caller
        QTRY_VERIFY(!old); // deleted on a later pass, after its timelines were retired
    }

    // Six files of a PNG sequence: grouped they are one source; with
    // Ctrl+Alt each file is a source, shown in one output, or in all asked
    // outputs with Shift too.
    void importSequence_data()
    {
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("sources");
        QTest::addColumn<int>("shown");
        QTest::newRow("grouped") << int(Qt::NoModifier) << 1 << 1;
        QTest::newRow("Ctrl+Alt") << int(Qt::ControlModifier | Qt::AltModifier) << 6 << 1;
        QTest::newRow("Ctrl+Alt+Shift")
            << int(Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier) << 6 << 4;
        QTest::newRow("Shift alone groups") << int(Qt::ShiftModifier) << 1 << 1;
    }

    void importSequence()
    {
        QFETCH(int, modifiers);
        QFETCH(int, sources);
        QFETCH(int, shown);
        SetModifiers(Qt::KeyboardModifiers(modifiers));
        PictureWatch picture(Engine(), 0, QSize(320, 240));
        const QList<QUuid> ids = Import(SequenceFiles(6), 0, 4);
        SetModifiers(Qt::NoModifier);
        QCOMPARE(ids.size(), sources);
        for (int output = 0; output < AvManager::maxOutputs; ++output)
            QCOMPARE(ShownIn(output), output < shown ? ids.at(output) : QUuid());
        QCOMPARE(manager->GetDefaultTimelineClipCount(), sources);
        if (sources == 1)
            QCOMPARE(TimelineOf(ids.first())->GetFrameCount(), 6);
        QCOMPARE(Stack()->count(), 1); // one step
        QVERIFY(picture.Arrived());
    }

    // Audio never joins the default timeline and never resizes the viewer;
    // a movie into output 0 asks for its size.
    void audioOnlyImport()
    {
        settings::resizeToFit = true;
        QSignalSpy resize(manager.get(), &ProjectManager::ResizeViewerRequested);
        const QUuid wav = ImportOne(QStringLiteral("tone_48k_stereo.wav"), 0);
        QVERIFY(!wav.isNull());
        QCOMPARE(ShownIn(0), wav);
        QCOMPARE(manager->GetDefaultTimelineClipCount(), 0);
        QCOMPARE(resize.count(), 0);

        ImportOne(QStringLiteral("h264_gop24.mp4"), 0);
        QCOMPARE(manager->GetDefaultTimelineClipCount(), 1);
        QCOMPARE(resize.count(), 1);
        QCOMPARE(resize.first(), (QList<QVariant>{320, 240}));
    }

    // A chain of user actions, undone back to the empty project and redone,
    // each step ending exactly where it was; then saved and opened again.
    void undoRedoChainAndReopen()
    {
        QList<QByteArray> states{Snapshot()};
        QUuid a, b, folder, edit;
        const QList<std::function<void()>> steps{
            [&] {
                const QList<QUuid> ids = Import({testsupport::MediaPath("av_h264_aac.mp4"),
                                                 testsupport::MediaPath("h264_gop24.mp4")});
                a = ids.value(0);
                b = ids.value(1);
            },
            [&] {
                folder = manager->AddFolder("Reviews", manager->GetProjectFolderId(), {});
                // Moves expand their target and undo leaves it so: a view
                // state, set here once.
                manager->SetFolderExpanded(folder, true);
            },
            [&] { edit = manager->AddTimeline("Edit", folder, {a, b}, 1); },
            [&] { manager->InsertFrameBookmark(TimelineOf(edit), 3); },
            [&] { manager->ToggleRangeBookmark(TimelineOf(edit), 10, 20); },
            [&] { manager->EditNote(TimelineOf(edit), 7, "check **this**", 2); },
            [&] { manager->CutAnnotation(TimelineOf(edit), 7); },
            [&] { manager->SetPlaybackRange(TimelineOf(edit), 30, 12); },
            [&] { manager->RenameProjectItem(a, "Hero"); },
            [&] { manager->MoveProjectItems({b}, folder, -1); },
            [&] { manager->SwapViewers(); },
            [&] { manager->DeleteSources(b); },
        };
        const Watchdog watchdog(120000);
        for (const auto& step : steps) {
            const int before = Stack()->count();
            step();
            QCOMPARE(Stack()->count(), before + 1);
            states << Snapshot();
        }
        QVERIFY(!a.isNull() && !b.isNull() && !edit.isNull());
        QCOMPARE(ShownIn(0), edit);
        QCOMPARE(ShownIn(1), a);
        const Timeline* t = TimelineOf(edit);
        QCOMPARE(t->GetClipCount(), 1);
        QCOMPARE(t->GetPlaybackRangeStartFrame(), 12);
        QCOMPARE(t->GetPlaybackRangeEndFrame(), 30);
        QCOMPARE(t->GetFrameBookmark(7)->note, QStringLiteral("check **this**"));
        QCOMPARE(t->GetFrameBookmark(7)->noteLabel, 2);

        for (qsizetype i = states.size() - 2; i >= 0; --i) {
            Stack()->undo();
            ManagerFixture::Settle();
            COMPARE_SNAPSHOT(Snapshot(), states.at(i));
        }
        for (qsizetype i = 1; i < states.size(); ++i) {
            Stack()->redo();
            COMPARE_SNAPSHOT(Snapshot(), states.at(i));
        }

        const QString path = dir.filePath("chain.lmvs2");
        manager->SetProjectPath(path);
        QVERIFY(!manager->IsClean());
        QVERIFY(manager->SaveProject());
        QVERIFY(manager->IsClean());
        const QByteArray saved = SavedText(*P());
        QVERIFY(manager->OpenProject(path));
        COMPARE_SNAPSHOT(SavedText(*P()), saved);
        QCOMPARE(Stack()->count(), 0);
        QCOMPARE(manager->GetProjectName(), QStringLiteral("chain"));
        QCOMPARE(settings::recentProjects.value(0), path);
    }

    // A project opened while its media is missing (a share not mounted)
    // and saved, twice, keeps every frame bookmark, note and stroke of the
    // source and of its clips; with the media back they are all there.
    void savedWithMediaMissing()
    {
        const QString media = dir.filePath("share");
        QVERIFY(QDir().mkpath(media));
        QVERIFY(QFile::copy(testsupport::MediaPath("h264_gop24.mp4"), media + "/clip.mp4"));
        const QUuid a = Import({media + "/clip.mp4"}).value(0);
        QVERIFY(!a.isNull());
        Timeline* source = TimelineOf(a);
        manager->EditNote(source, 2, "one", 1);
        manager->EditNote(source, 5, "two", 2);
        manager->EditNote(source, 8, "three", 3);
        source->GetFrameBookmark(5)->strokes = {MakeStroke(0.25)};
        manager->ToggleRangeBookmark(source, 10, 20);
        Source* file = P()->GetSourceItems().first()->GetSource();
        file->SetCutInFrame(3);
        file->SetCutOutFrame(60);
        const QUuid edit = manager->AddTimeline("Edit", QUuid(), {a}, -1);
        manager->EditNote(TimelineOf(edit), 4, "on the clip", 4);
        TimelineOf(edit)->GetFrameBookmark(4)->strokes = {MakeStroke(-0.5), MakeStroke(0.5)};
        const QString path = dir.filePath("away.lmvs2");
        manager->SetProjectPath(path);
        QVERIFY(manager->SaveProject());
        const auto bookmarks = [this] {
            QJsonObject root;
            P()->ToJson(root);
            QByteArray text = QJsonDocument(root["z_bookmarks"].toArray()).toJson();
            for (const QJsonValue& entry : root["sources"].toArray())
                text += "range " + entry["range_bookmarks"].toString().toUtf8() + "\n";
            return text;
        };
        const QByteArray saved = bookmarks();
        QCOMPARE(saved.count("\"note\""), 4);

        QVERIFY(QDir().rename(media, media + " away"));
        for (int save = 0; save < 2; ++save) {
            const Watchdog watchdog;
            QVERIFY(manager->OpenProject(path));
            QVERIFY(P()->GetSourceItems().first()->GetSource()->GetFrameCount() <= 0);
            QVERIFY(manager->SaveProject());
        }
        QVERIFY(QDir().rename(media + " away", media));
        const Watchdog watchdog;
        QVERIFY(manager->OpenProject(path));
        QVERIFY(P()->GetSourceItems().first()->GetSource()->GetFrameCount() > 0);
        COMPARE_SNAPSHOT(bookmarks(), saved);
        const Timeline* back = P()->GetSourceItems().first()->GetTimeline();
        QCOMPARE(back->GetFrameBookmark(5)->strokes.size(), 1);
        QCOMPARE(back->GetFrameBookmark(8)->note, QStringLiteral("three"));
        QCOMPARE(back->GetRangeBookmarks().size(), 1);
        const Source* file2 = P()->GetSourceItems().first()->GetSource();
        QTRY_COMPARE(file2->GetCutInFrame(), 3);
        QCOMPARE(file2->GetCutOutFrame(), 60);
    }

    // A bookmark file opens as a new project with its one source in output
    // 0, and stays out of the recent projects.
    void openBookmarkFile()
    {
        const QString movie = testsupport::MediaPath(QStringLiteral("h264_gop24.mp4"));
        const QString path = dir.filePath("marks.bmk");
        QVERIFY(WriteText(path, "[main]\nmediaPath=" + movie.toUtf8() + "\nframes=\"3,5\"\n"));
        const QStringList recent = settings::recentProjects;
        Project* old = P();
        const Watchdog watchdog;
        QVERIFY(manager->OpenProject(path));
        QVERIFY(P() != old);
        QCOMPARE(P()->GetSourceItems().size(), 1);
        QCOMPARE(ShownIn(0), P()->GetSourceItems().first()->GetId());
        QCOMPARE(TimelineOf(ShownIn(0))->GetFrameBookmarks().size(), 2);
        QCOMPARE(Stack()->count(), 0);
        QCOMPARE(settings::recentProjects, recent);
    }

    // Annotations: a cut keeps the note and label, drops the strokes, as one
    // step; RemoveAnnotations works on the primary timeline.
    void annotations()
    {
        const QUuid a = ImportOne(QStringLiteral("h264_gop24.mp4"), 0);
        Timeline* t = TimelineOf(a);
        manager->EditNote(t, 4, "note", 3);
        manager->InsertFrameBookmark(t, 9);
        t->GetFrameBookmark(4)->strokes = {MakeStroke(0.0)};
        t->GetFrameBookmark(9)->strokes = {MakeStroke(0.5)};
        const int count = Stack()->count();
        manager->RemoveAnnotations();
        QCOMPARE(Stack()->count(), count + 1);
        QVERIFY(t->GetFrameBookmark(4)->strokes.isEmpty());
        QCOMPARE(t->GetFrameBookmark(4)->note, QStringLiteral("note"));
        QCOMPARE(t->GetFrameBookmark(4)->noteLabel, 3);
        QVERIFY(!t->GetFrameBookmark(9));
        Stack()->undo();
        QCOMPARE(t->GetFrameBookmark(4)->strokes.size(), 1);
        QCOMPARE(t->GetFrameBookmark(9)->strokes.size(), 1);
    }

    // A source used by two timelines, shown in output 0 and named as an
    // audio override goes in one step, and comes back whole.
    void deleteSourceIsOneStep()
    {
        const QUuid a = ImportOne(QStringLiteral("av_h264_aac.mp4"), 0);
        const QUuid b = ImportOne(QStringLiteral("h264_gop24.mp4"));
        const QUuid t1 = manager->AddTimeline("T1", QUuid(), {a, b, a}, -1);
        const QUuid t2 = manager->AddTimeline("T2", QUuid(), {a}, 2);
        manager->SetAudioOverride(TimelineOf(t1), a);
        QCOMPARE(ShownIn(0), a);
        const QByteArray before = Snapshot();
        const int count = Stack()->count();

        manager->DeleteSources(a);
        QCOMPARE(Stack()->count(), count + 1);
        QVERIFY(!P()->FindItem(a));
        QCOMPARE(TimelineOf(t1)->GetClipCount(), 1);
        QCOMPARE(TimelineOf(t2)->GetClipCount(), 0);
        QCOMPARE(manager->GetDefaultTimelineClipCount(), 1);
        QVERIFY(TimelineOf(t1)->GetAudioOverrideTimelineId().isNull());
        QVERIFY(ShownIn(0).isNull());
        QCOMPARE(ShownIn(2), t2);
        const QByteArray after = Snapshot();

        Stack()->undo();
        ManagerFixture::Settle();
        COMPARE_SNAPSHOT(Snapshot(), before);
        Stack()->redo();
        COMPARE_SNAPSHOT(Snapshot(), after);
    }

    // The SOURCES base folder in the set deletes every source and folder
    // below it but stays itself.
    void deleteSourcesFolderContents()
    {
        ImportOne(QStringLiteral("h264_gop24.mp4"), 0);
        ImportOne(QStringLiteral("tone_48k_stereo.wav"));
        const QUuid sources = manager->GetSourcesFolderId();
        const QByteArray before = Snapshot();
        QSet<QUuid> folders{sources}, timelines, sourceIds;
        manager->DeleteProjectItems(folders, timelines, sourceIds);
        QCOMPARE(sourceIds.size(), 2);
        QVERIFY(manager->FindFolder(sources));
        QVERIFY(manager->FindFolder(sources)->GetChildren().isEmpty());
        QCOMPARE(manager->GetDefaultTimelineClipCount(), 0);
        Stack()->undo();
        ManagerFixture::Settle();
        COMPARE_SNAPSHOT(Snapshot(), before);
    }

    // A folder removed while a timeline inside decodes and plays as the
    // primary timeline: the output is cleared, the folder and its contents
    // gone; undo brings all back; dropping the step (redone, playing again)
    // deletes the timeline only through the engine's retirement.
    void deleteFolderWhileDecoding()
    {
        const QUuid a = ImportOne(QStringLiteral("h264_gop24.mp4"));
        const QUuid folder = manager->AddFolder("F", QUuid(), {});
        const QUuid sub = manager->AddFolder("G", folder, {});
        std::optional<PictureWatch> picture;
        picture.emplace(Engine(), 1, QSize(320, 240));
        const QUuid t = manager->AddTimeline("T", sub, {a}, 1);
        QVERIFY(picture->Arrived());
        manager->ClearAllViewers();
        manager->OpenTimelineInViewer(t, 0); // primary, and playing
        Engine()->Play(true);
        QTRY_VERIFY(Engine()->IsPlaying());
        const QByteArray before = Snapshot();
        const int count = Stack()->count();

        manager->DeleteFolder(folder);
        QCOMPARE(Stack()->count(), count + 1);
        QVERIFY(!P()->FindItem(folder) && !P()->FindItem(sub) && !P()->FindItem(t));
        QVERIFY(!Engine()->GetDecodingTimeline(0));
        QVERIFY(!Engine()->GetPrimaryTimeline());
        QVERIFY(P()->FindItem(a)); // sources elsewhere stay
        picture.emplace(Engine(), 0, QSize(320, 240));
        Stack()->undo();
        COMPARE_SNAPSHOT(Snapshot(), before);
        QVERIFY(picture->Arrived());
        Engine()->Play(true);
        // Dropping the step deletes what it held, through the engine.
        Stack()->redo();
        manager->ClearUndoStack();
        ManagerFixture::Settle();
        QVERIFY(!P()->HasPendingDeletes());
    }

    // A file that cannot become the project leaves the open one untouched.
    void failingOpen_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content"); // empty: no file
        QTest::newRow("missing") << "missing.lmvs2" << QByteArray();
        QTest::newRow("not JSON") << "garbage.lmvs2" << QByteArray("not a project {");
        QTest::newRow("other format")
            << "other.lmvs2" << QByteArray(R"({"_meta": {"format": "other", "version": 1}})");
        QTest::newRow("older layout, bad meta") << "old.lmvs" << QByteArray(R"({"folders": []})");
        QTest::newRow("missing bookmarks") << "none.bmk" << QByteArray();
    }

    void failingOpen()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        const QString path = dir.filePath(name);
        if (!content.isEmpty())
            QVERIFY(WriteText(path, content));
        const QUuid folder = manager->AddFolder("Unsaved", QUuid(), {});
        const QByteArray before = Snapshot();
        Project* project = P();
        testsupport::LogCapture log;
        QVERIFY(!manager->OpenProject(path));
        QCOMPARE(P(), project);
        COMPARE_SNAPSHOT(Snapshot(), before);
        QCOMPARE(Stack()->count(), 1);
        QVERIFY(P()->FindFolder(folder));
        QVERIFY(!manager->IsClean());
        QVERIFY(!log.errors.isEmpty());
    }

    // Inside an open macro or an import's parse wait the project is in use:
    // new, open and load are refused.
    void projectChangeRefusedWhileBusy()
    {
        const QString path = dir.filePath("valid.lmvs2");
        manager->SetProjectPath(path);
        QVERIFY(manager->SaveProject());
        Project* project = P();

        manager->BeginUndoMacro("Outer");
        QVERIFY(!manager->NewProject(true));
        QVERIFY(!manager->OpenProject(path));
        QVERIFY(!manager->LoadProject(path, false));
        manager->EndUndoMacro();
        QCOMPARE(P(), project);

        bool result = true;
        QTimer::singleShot(0, manager.get(), [&] { result = manager->NewProject(true); });
        const QUuid a = ImportOne(QStringLiteral("h264_gop24.mp4"), 0);
        QVERIFY(!result);
        QCOMPARE(P(), project);
        QVERIFY(P()->FindSourceItem(a));
        QVERIFY(manager->OpenProject(path)); // free again
    }

    // What the menus and dialogs read of the primary timeline, source
    // names restored from the file, and the system information lines.
    void primaryQueriesAndNames()
    {
        const QUuid movie = ImportOne(QStringLiteral("two_audio.mkv"), 0);
        QList<AudioTrackEntry> entries = manager->GetAudioTrackEntries();
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries[0].detail, QStringLiteral("English"));
        QCOMPARE(entries[1].detail, QStringLiteral("French"));
        QVERIFY(entries[0].current && !entries[1].current);
        int width = 0;
        int height = 0;
        QVERIFY(manager->GetPrimaryDisplayResolution(width, height));
        QCOMPARE(QSize(width, height), QSize(320, 240));
        QCOMPARE(manager->GetPrimaryTimelineItem()->GetId(), movie);

        manager->OpenTimelineInViewer(manager->GetDefaultTimelineId(), 0);
        QVERIFY(manager->GetAudioTrackEntries().isEmpty()); // a timeline, not a source

        manager->RenameProjectItem(movie, "Take 2");
        manager->RenameProjectItem(movie, QString());
        QCOMPARE(P()->GetItemName(movie), QStringLiteral("two_audio.mkv"));
        const QUuid folder = manager->AddFolder("F", QUuid(), {});
        const int count = Stack()->count();
        manager->RenameProjectItem(folder, QString());
        QCOMPARE(Stack()->count(), count);

        testsupport::LogCapture log;
        manager->LogSystemInfo();
        QCOMPARE(log.outputs.size(), 11);
        QVERIFY(log.outputs.contains(QStringLiteral("Qt Version: %1\n").arg(qVersion())));
    }

    // Range pairs are taken in order, so undo and redo are exact.
    void invertedRange()
    {
        const QUuid a = ImportOne(QStringLiteral("h264_gop24.mp4"));
        Timeline* t = TimelineOf(a);
        manager->SetPlaybackRange(t, 20, 10);
        QCOMPARE(t->GetPlaybackRangeStartFrame(), 10);
        QCOMPARE(t->GetPlaybackRangeEndFrame(), 20);
        manager->SetPlaybackRange(t, 40, 30, 20, 10);
        QCOMPARE(t->GetPlaybackRangeStartFrame(), 30);
        QCOMPARE(t->GetPlaybackRangeEndFrame(), 40);
        Stack()->undo();
        QCOMPARE(t->GetPlaybackRangeStartFrame(), 10);
        QCOMPARE(t->GetPlaybackRangeEndFrame(), 20);
        Stack()->redo();
        QCOMPARE(t->GetPlaybackRangeStartFrame(), 30);
        QCOMPARE(t->GetPlaybackRangeEndFrame(), 40);
    }

    // First outputs outside 0..3 open nothing; ids past output 3 are ignored;
    // an item already shown gets no command.
    void openItemsInViewers()
    {
        const QList<QUuid> ids = Import(SequenceFiles(5), -1, 0, false);
        QCOMPARE(ids.size(), 5);
        const QUuid defaultId = manager->GetDefaultTimelineId();
        const int count = Stack()->count();
        manager->OpenItemsInViewers(ids, -1, false);
        manager->OpenItemsInViewers(ids, 4, false);
        QCOMPARE(Stack()->count(), count);
        QCOMPARE(ShownIn(0), defaultId);

        manager->OpenItemsInViewers(ids, 2, false);
        QCOMPARE(ShownIn(2), ids.at(0));
        QCOMPARE(ShownIn(3), ids.at(1));
        QCOMPARE(ShownIn(0), defaultId);
        manager->OpenItemsInViewers({ids.at(0)}, 2, false);
        QCOMPARE(Stack()->command(Stack()->count() - 1)->childCount(), 0);

        manager->SwapViewers(); // default timeline to 1, output 0 cleared
        QCOMPARE(ShownIn(1), defaultId);
        QVERIFY(ShownIn(0).isNull());
        manager->ClearAllViewers();
        for (int output = 0; output < AvManager::maxOutputs; ++output)
            QVERIFY(ShownIn(output).isNull());
        const int cleared = Stack()->count();
        manager->ClearAllViewers();
        QCOMPARE(Stack()->count(), cleared);
        Stack()->undo();
        QCOMPARE(ShownIn(1), defaultId);
        QCOMPARE(ShownIn(3), ids.at(1));
    }
};

QTEST_MAIN(TestProjectManagerFacade)
#include "tst_projectmanagerfacade.moc"
