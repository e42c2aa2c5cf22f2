// lmv-test-needs: audio media
// The project manager's core: the undo limit, clears deferred inside open
// macros and running steps, the clean state with client-API edits, the
// mirrored signals, the settings forwards and lookups, the audio override
// resolved while the engine waits, and projects taken over and let go.
#include "ManagerFixture.h"

#include "project/DeleteTimelineCmd.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace fixture;

namespace {

// Collects warnings (QUndoStack's complaints about broken macros among them).
QStringList* capturedWarnings = nullptr;

void CaptureWarnings(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (capturedWarnings && type == QtWarningMsg)
        capturedWarnings->append(message);
}

} // namespace

class TestProjectManager : public QObject
{
    Q_OBJECT

private slots:
    void init() { settings::projectUndoEnabled = true; }

    void cleanup() { f.TearDown(); }

    void undoLimit_data()
    {
        QTest::addColumn<bool>("undoEnabled");
        QTest::addColumn<int>("limit");
        QTest::newRow("unlimited") << true << 0;
        QTest::newRow("one step") << false << 1;
    }

    // With one step, a dropped step lets go of what it kept through the
    // project on a later pass.
    void undoLimit()
    {
        QFETCH(bool, undoEnabled);
        QFETCH(int, limit);
        settings::projectUndoEnabled = undoEnabled;
        f.Build();
        QCOMPARE(f.Stack()->undoLimit(), limit);

        QPointer<ProjectItem> spare = f.project->FindItem(f.timeline2);
        f.manager->PushUndoCommand(new DeleteTimelineCmd(f.project, f.timeline2));
        for (int i = 0; i < 3; ++i)
            f.AddFolder(QStringLiteral("F%1").arg(i), QUuid());
        QCOMPARE(f.Stack()->count(), undoEnabled ? 4 : 1);
        QVERIFY(spare);
        ManagerFixture::Settle();
        QCOMPARE(spare.isNull(), !undoEnabled);
    }

    // Clears asked while a macro is open wait for the outermost to close;
    // the macro stays whole and closes without complaint.
    void clearInsideMacro()
    {
        f.Build();
        QStringList warnings;
        capturedWarnings = &warnings;
        const QtMessageHandler previous = qInstallMessageHandler(CaptureWarnings);

        f.manager->BeginUndoMacro("Outer");
        f.AddFolder("One", QUuid());
        f.manager->BeginUndoMacro("Inner");
        f.manager->ClearUndoStack();
        QVERIFY(f.manager->IsUndoStackClearPending());
        f.AddFolder("Two", QUuid());
        f.manager->EndUndoMacro();
        QCOMPARE(f.Stack()->count(), 1);
        f.AddFolder("Three", QUuid());
        f.manager->EndUndoMacro();
        QCOMPARE(f.Stack()->count(), 0);
        QVERIFY(!f.manager->IsUndoStackClearPending());
        QCOMPARE(f.manager->GetOpenUndoMacroCount(), 0);
        f.manager->EndUndoMacro(); // unbalanced: ignored

        // A clear arriving inside the parse wait of an import in a macro.
        const Watchdog watchdog;
        f.manager->BeginUndoMacro("AddSources");
        QTimer::singleShot(0, f.manager.get(), [this] { f.manager->ClearUndoStack(); });
        const QUuid id = f.Import("tone_48k_stereo.wav");
        QVERIFY(f.manager->IsUndoStackClearPending());
        f.AddFolder("After", QUuid());
        QCOMPARE(f.Stack()->count(), 1);
        QCOMPARE(f.Stack()->command(0)->childCount(), 2);
        f.manager->EndUndoMacro();
        QCOMPARE(f.Stack()->count(), 0);
        QVERIFY(f.project->FindSourceItem(id));

        // And inside the wait of a push outside any macro: the running
        // command is not deleted under its own step.
        QTimer::singleShot(0, f.manager.get(), [this] { f.manager->ClearUndoStack(); });
        const QUuid second = f.Import("h264_2997.mp4"); // read right after the push
        QVERIFY(f.project->FindSourceItem(second));
        QCOMPARE(f.Stack()->count(), 1);
        ManagerFixture::Settle();
        QCOMPARE(f.Stack()->count(), 0);

        qInstallMessageHandler(previous);
        capturedWarnings = nullptr;
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
    }

    // A client-API edit keeps the project modified until a save, even after
    // the stack was cleared; annotation stacks count too.
    void cleanState()
    {
        f.Build();
        QVERIFY(f.manager->IsClean());
        QSignalSpy cleanChanged(f.manager.get(), &ProjectManager::UndoCleanChanged);
        f.AddFolder("Edit", QUuid());
        QVERIFY(!f.manager->IsClean());
        QCOMPARE(cleanChanged.count(), 1);
        f.Stack()->undo();
        QVERIFY(f.manager->IsClean());

        f.AddFolder("Api edit", QUuid());
        f.manager->SetClientApiModified(true);
        f.manager->ClearUndoStack();
        QVERIFY(f.Stack()->isClean());
        QVERIFY(!f.manager->IsClean());
        f.manager->SetClientApiModified(false); // a save
        QVERIFY(f.manager->IsClean());

        FrameBookmark* record = f.TimelineOf(f.timeline1)->GetFrameBookmark(5);
        record->undoStack.push(new QUndoCommand("stroke"));
        QVERIFY(!f.manager->IsClean());
        record->undoStack.setClean();
        QVERIFY(f.manager->IsClean());

        // A change outside the undo stack: one signal, kept until a save,
        // gone with the project it belonged to.
        cleanChanged.clear();
        f.manager->MarkModified();
        f.manager->MarkModified();
        QVERIFY(!f.manager->IsClean());
        QCOMPARE(cleanChanged.count(), 1);
        QTemporaryDir dir;
        f.manager->SetProjectPath(dir.filePath(QStringLiteral("marked.lmvs2")));
        QVERIFY(f.manager->SaveProject());
        QVERIFY(f.manager->IsClean());
        f.manager->MarkModified();
        QVERIFY(f.manager->NewProject(false));
        QVERIFY(f.manager->IsClean());
    }

    // The project's signals come out of the manager under the same names;
    // a parse batch blocks the input while it runs.
    void mirroredSignals()
    {
        f.Build();
        ProjectManager* m = f.manager.get();
        QSignalSpy updated(m, &ProjectManager::ProjectUpdated);
        QSignalSpy folder(m, &ProjectManager::FolderUpdated);
        QSignalSpy timeline(m, &ProjectManager::TimelineUpdated);
        QSignalSpy path(m, &ProjectManager::ProjectPathChanged);
        QSignalSpy root(m, &ProjectManager::SourceRootDirPathChanged);
        QSignalSpy defaultTimeline(m, &ProjectManager::DefaultTimelineChanged);
        QSignalSpy block(m, &ProjectManager::BlockUserInputChanged);

        f.project->RenameItem(f.folderA, "Renamed");
        f.project->RenameItem(f.timeline1, "Renamed");
        m->SetProjectPath("/tmp/some project.lmvs2");
        m->SetSourceRootDirPath("/tmp", false);
        f.project->SetDefaultTimeline(f.timeline1);
        f.Import("tone_44k_mono.wav");

        QCOMPARE(folder.value(0).value(0).toUuid(), f.folderA);
        QCOMPARE(timeline.value(0).value(0).toUuid(), f.timeline1);
        QCOMPARE(path.value(0).value(0).toString(), QStringLiteral("/tmp/some project.lmvs2"));
        QCOMPARE(root.value(0).value(0).toString(), QStringLiteral("/tmp"));
        QCOMPARE(defaultTimeline.value(0).value(0).toUuid(), f.timeline1);
        QVERIFY(updated.count() >= 1);
        QCOMPARE(block.count(), 2);
        QCOMPARE(block.value(0).value(0).toBool(), true);
        QCOMPARE(block.value(1).value(0).toBool(), false);
        QCOMPARE(m->GetProjectName(), QStringLiteral("some project"));

        // Opening a file parses its sources under the same block.
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("blocked.lmvs2"));
        m->SetProjectPath(file);
        QVERIFY(m->SaveProject());
        block.clear();
        QVERIFY(m->OpenProject(file));
        QCOMPARE(block.count(), 2);
        QCOMPARE(block.value(0).value(0).toBool(), true);
        QCOMPARE(block.value(1).value(0).toBool(), false);
        f.project = m->GetProject();
        m->SetProjectPath(QString());
    }

    void forwardsAndLookups()
    {
        f.Build();
        ProjectManager* m = f.manager.get();
        QCOMPARE(m->GetProjectName(), QStringLiteral("Untitled"));
        QList<QUuid> ids{QUuid::createUuid()};
        m->GetBaseFolderIds(ids);
        QCOMPARE(ids, (QList<QUuid>{m->GetProjectFolderId(), m->GetSourcesFolderId(),
                                    m->GetTimelinesFolderId()}));
        QCOMPARE(m->FindFolder(f.folderA)->GetName(), QStringLiteral("Folder A"));
        QCOMPARE(m->FindTimelineItem(f.sourceB)->GetId(), f.sourceB);
        QCOMPARE(m->FindTimelineItem(f.timeline1)->GetId(), f.timeline1);
        QVERIFY(!m->FindTimelineItem(f.folderA));
        QVERIFY(m->CanMoveProjectItems({f.timeline1}, f.folderA));
        QVERIFY(!m->CanMoveProjectItems({f.folderA}, f.folderA));

        m->SetImageSequenceFrameRate(500.0);
        QCOMPARE(m->GetImageSequenceFrameRate(), 120.0);
        m->SetTimeControlFrameOffset(-5000000);
        QCOMPARE(m->GetTimeControlFrameOffset(), -999999);
        m->SetProjectNotes("notes");
        QCOMPARE(m->GetProjectNotes(), QStringLiteral("notes"));
    }

    // The engine asks for a timeline's audio override while it starts the
    // decoding; it is set by the time the emit returns.
    void audioOverrideResolvedDirectly()
    {
        f.Build();
        Timeline* edit = f.TimelineOf(f.timeline1);
        edit->SetAudioOverrideTimelineId(f.sourceB);
        emit f.manager->GetAvManager()->UpdateAudioOverrideRequested(edit);
        QCOMPARE(edit->GetAudioOverrideTimeline(), f.TimelineOf(f.sourceB));
        edit->SetAudioOverrideTimelineId(QUuid::createUuid());
        emit f.manager->GetAvManager()->UpdateAudioOverrideRequested(edit);
        QVERIFY(!edit->GetAudioOverrideTimeline());
    }

    // A project handed over replaces the current one: the stack lets go of
    // the old items first, and the old project goes later with its timelines
    // retired (a shown one included).
    void takingAnotherProject()
    {
        f.Build();
        const Watchdog watchdog;
        QPointer<Project> old = f.project;
        QPointer<Timeline> shown = f.TimelineOf(f.sourceB);
        f.AddFolder("Pending", QUuid());
        auto* next = new Project;
        f.manager->AdoptProjectForTesting(next);
        QCOMPARE(f.Stack()->count(), 0);
        QCOMPARE(f.manager->GetProjectFolderId(), next->GetProjectFolder()->GetId());
        QVERIFY(old); // not under the caller
        QTRY_VERIFY(!old && !shown);
        QVERIFY(!f.manager->GetAvManager()->GetDecodingTimeline(0));
        f.project = next;
    }

private:
    ManagerFixture f;
};

QTEST_GUILESS_MAIN(TestProjectManager)
#include "tst_projectmanager.moc"
